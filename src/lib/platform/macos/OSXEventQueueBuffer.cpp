#include "platform/macos/OSXEventQueueBuffer.h"

#include "runtime/Arch.h"
#include "runtime/LatencyProbe.h"
#include "runtime/Lock.h"
#include "runtime/Log.h"

using brimlock::log;

OSXEventQueueBuffer::OSXEventQueueBuffer(IEventQueue *events) : m_events(events), m_cond(&m_mutex) {}

OSXEventQueueBuffer::~OSXEventQueueBuffer() = default;

void OSXEventQueueBuffer::init() {}

void OSXEventQueueBuffer::waitForEvent(double timeout)
{
  Lock lock(&m_mutex);
  if (!m_ids.empty()) {
    log("%z5found events in the queue");
    return;
  }
  log("%z5waiting for event, timeout: %f seconds", timeout);
  const double deadline = Arch::time() + timeout;
  while (m_ids.empty()) {
    if (timeout < 0.0) {
      m_cond.wait(-1.0);
      continue;
    }
    const double timeLeft = deadline - Arch::time();
    if (timeLeft <= 0.0) {
      return;
    }
    m_cond.wait(timeLeft);
  }
  brimlock::latency::mark(brimlock::latency::Stage::Woken);
}

IEventQueueBuffer::Type OSXEventQueueBuffer::getEvent(Event &, std::uint32_t &dataID)
{
  std::uint32_t id = 0;
  {
    Lock lock(&m_mutex);
    if (m_ids.empty()) {
      log("%z5no events in queue");
      return None;
    }
    id = m_ids.front();
    m_ids.pop_front();
  }
  dataID = id;
  log("%z5handled user event with dataID: %u", id);
  return User;
}

bool OSXEventQueueBuffer::addEvent(std::uint32_t dataID)
{
  {
    Lock lock(&m_mutex);
    log("%z5adding user event with dataID: %u", dataID);
    m_ids.push_back(dataID);
  }
  // Woken after the lock is released: a core thread woken while it is held would at once block on
  // it again, one more sleep and wake-up between every input event and its handling.
  m_cond.signal();
  log("%z5user event added to queue, dataID=%u", dataID);
  return true;
}

bool OSXEventQueueBuffer::isEmpty() const
{
  Lock lock(&m_mutex);
  const bool empty = m_ids.empty();
  log("%z5queue is %s", empty ? "empty" : "not empty");
  return empty;
}
