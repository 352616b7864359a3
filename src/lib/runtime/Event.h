#pragma once

#include "runtime/EventTypes.h"

#include <cstdint>

class EventData;

// One event of the event queue: its type, the target whose handlers receive it, an optional
// heap payload (data) and an optional payload object (data object).
//
// An Event is a plain value that does not own what it points to. The queue applies the release
// rule (deleteData) once, after dispatch or when it discards the event; a poster that sets
// DontFreeData hands the payload to the handler instead. The data payload is released with free()
// (plain records are blocks of the C heap) unless the poster gives the record's own release
// operation with setDataRelease, as records owning further storage must.
class Event
{
public:
  enum Flags : std::uint32_t {
    NoFlags = 0,
    DeliverImmediately = 1, // dispatch at once, on the posting thread
    DontFreeData = 2,       // the queue releases neither data nor data object
  };

  // Releases a data payload together with everything it owns.
  using ReleaseFunc = void (*)(void *data);

  Event() = default;
  explicit Event(brimlock::EventTypes type, void *target = nullptr, void *data = nullptr,
                 std::uint32_t flags = NoFlags, EventData *dataObject = nullptr);

  brimlock::EventTypes getType() const { return m_type; }
  void *getTarget() const { return m_target; }
  void *getData() const { return m_data; }
  std::uint32_t getFlags() const { return m_flags; }
  EventData *getDataObject() const { return m_dataObject; }

  void setDataObject(EventData *dataObject) { m_dataObject = dataObject; }
  void setDataRelease(ReleaseFunc release) { m_release = release; }

  // A release operation for a payload made with new T.
  template <class T> static void deleteObject(void *data) { delete static_cast<T *>(data); }

  // The release rule: for Quit and every type from ClientConnected on, unless DontFreeData is
  // set, releases the data payload and deletes the data object. Unknown, System and Timer events
  // are never released.
  static void deleteData(const Event &event);

private:
  brimlock::EventTypes m_type = brimlock::EventTypes::Unknown;
  void *m_target = nullptr;
  void *m_data = nullptr;
  std::uint32_t m_flags = NoFlags;
  EventData *m_dataObject = nullptr;
  ReleaseFunc m_release = nullptr;
};
