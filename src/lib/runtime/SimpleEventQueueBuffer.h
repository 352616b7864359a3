#pragma once

#include "runtime/IArchMultithread.h"
#include "runtime/IEventQueueBuffer.h"

#include <deque>

// The default event queue buffer: a locked queue of ids and a condition to wait on. Ids leave in
// the order they came. Its mutex is the innermost lock of the event path.
class SimpleEventQueueBuffer : public IEventQueueBuffer
{
public:
  SimpleEventQueueBuffer();
  SimpleEventQueueBuffer(const SimpleEventQueueBuffer &) = delete;
  SimpleEventQueueBuffer &operator=(const SimpleEventQueueBuffer &) = delete;
  ~SimpleEventQueueBuffer() override;

  void init() override;
  // A cancellation point: cancellation is seen within 0.1 s.
  void waitForEvent(double timeoutSeconds) override;
  // Never touches the event: this buffer has no system events.
  Type getEvent(Event &event, std::uint32_t &dataID) override;
  bool addEvent(std::uint32_t dataID) override;
  bool isEmpty() const override;

private:
  ArchMutex m_queueMutex;
  ArchCond m_queueReadyCond;
  // True exactly while at least one id is queued.
  bool m_queueReady = false;
  // New ids enter at the front, the oldest leaves from the back.
  std::deque<std::uint32_t> m_queue;
};
