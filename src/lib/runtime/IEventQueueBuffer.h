#pragma once

#include <cstdint>

class Event;

// The waiting half of the event queue. The queue keeps its events in its own table and hands
// only their 32-bit ids to the buffer, which queues them and lets the loop thread sleep until
// one arrives. A platform may supply its own buffer to wait on its own event source.
//
// addEvent is called from any thread; the other operations run on the loop thread.
class IEventQueueBuffer
{
public:
  enum Type {
    None,   // nothing taken
    System, // the buffer wrote a system event into the given event
    User    // an id was taken
  };

  virtual ~IEventQueueBuffer() = default;

  // Prepares the buffer on the loop thread before the first wait.
  virtual void init() = 0;
  // Returns when an id may be queued or the timeout has passed; negative waits without limit.
  virtual void waitForEvent(double timeoutSeconds) = 0;
  virtual Type getEvent(Event &event, std::uint32_t &dataID) = 0;
  // False refuses the id.
  virtual bool addEvent(std::uint32_t dataID) = 0;
  virtual bool isEmpty() const = 0;
};
