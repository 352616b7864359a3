#pragma once

#include "runtime/Event.h"
#include "runtime/EventData.h"

#include <atomic>
#include <cstdint>

// A payload object that counts its own destruction, so a test sees it released exactly once.
class CountingData : public EventData
{
public:
  explicit CountingData(std::atomic<int> &deleted) : m_deleted(deleted) {}
  ~CountingData() override { ++m_deleted; }

private:
  std::atomic<int> &m_deleted;
};

// A heap record with its own release operation that counts the releases.
struct CountingRecord
{
  std::atomic<int> *m_released;

  static void release(void *data)
  {
    auto *record = static_cast<CountingRecord *>(data);
    ++*record->m_released;
    delete record;
  }
};

// Counts the releases of the data and of the data object of the events it makes.
struct PayloadCounter
{
  std::atomic<int> m_records{0};
  std::atomic<int> m_objects{0};

  // An event whose data and data object both count their release.
  Event make(brimlock::EventTypes type, void *target, std::uint32_t flags = Event::NoFlags)
  {
    Event event(type, target, new CountingRecord{&m_records}, flags, new CountingData(m_objects));
    event.setDataRelease(&CountingRecord::release);
    return event;
  }
};
