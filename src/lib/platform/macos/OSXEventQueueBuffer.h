#pragma once

#include "runtime/CondVarBase.h"
#include "runtime/IEventQueueBuffer.h"
#include "runtime/Mutex.h"

#include <cstdint>
#include <deque>

class IEventQueue;

// The event queue buffer of the macOS back end: a first-in first-out queue of the ids of queued
// user events, guarded by a mutex, with a condition that wakes the core thread when an id
// arrives. It never produces System events.
//
// addEvent may be called from any thread (event tap, power, main and socket threads); the other
// operations run on the core thread, the only waiter. Every operation holds the buffer's mutex
// while it reads or changes the queue; addEvent wakes the waiter after releasing it.
class OSXEventQueueBuffer : public IEventQueueBuffer
{
public:
  explicit OSXEventQueueBuffer(IEventQueue *events);
  OSXEventQueueBuffer(const OSXEventQueueBuffer &) = delete;
  OSXEventQueueBuffer &operator=(const OSXEventQueueBuffer &) = delete;
  ~OSXEventQueueBuffer() override;

  void init() override;
  // Returns when an id is queued or the timeout has passed; negative waits without limit, 0 does
  // not wait. A cancellation point.
  void waitForEvent(double timeoutSeconds) override;
  // User with the oldest id, or None (the id argument is then left alone); never writes the event.
  Type getEvent(Event &event, std::uint32_t &dataID) override;
  // Always accepts the id.
  bool addEvent(std::uint32_t dataID) override;
  bool isEmpty() const override;

private:
  IEventQueue *m_events;
  Mutex m_mutex;
  CondVarBase m_cond;
  std::deque<std::uint32_t> m_ids;
};
