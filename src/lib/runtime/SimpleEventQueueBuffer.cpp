#include "runtime/SimpleEventQueueBuffer.h"

#include "runtime/Arch.h"
#include "runtime/ArchMutexLock.h"
#include "runtime/Stopwatch.h"

SimpleEventQueueBuffer::SimpleEventQueueBuffer()
    : m_queueMutex(Arch::getInstance()->newMutex()), m_queueReadyCond(Arch::getInstance()->newCondVar())
{
}

SimpleEventQueueBuffer::~SimpleEventQueueBuffer()
{
  Arch::getInstance()->closeCondVar(m_queueReadyCond);
  Arch::getInstance()->closeMutex(m_queueMutex);
}

void SimpleEventQueueBuffer::init() {}

void SimpleEventQueueBuffer::waitForEvent(double timeout)
{
  ArchMutexLock lock(m_queueMutex);
  Stopwatch timer(true);
  while (!m_queueReady) {
    double timeLeft = timeout;
    if (timeout >= 0.0) {
      timeLeft = timeout - timer.getTime();
      if (timeLeft < 0.0) {
        return;
      }
    }
    Arch::getInstance()->waitCondVar(m_queueReadyCond, m_queueMutex, timeLeft);
  }
}

IEventQueueBuffer::Type SimpleEventQueueBuffer::getEvent(Event &, std::uint32_t &dataID)
{
  ArchMutexLock lock(m_queueMutex);
  if (!m_queueReady) {
    return None;
  }
  dataID = m_queue.back();
  m_queue.pop_back();
  m_queueReady = !m_queue.empty();
  return User;
}

bool SimpleEventQueueBuffer::addEvent(std::uint32_t dataID)
{
  bool wasEmpty = false;
  {
    ArchMutexLock lock(m_queueMutex);
    m_queue.push_front(dataID);
    wasEmpty = !m_queueReady;
    m_queueReady = true;
  }
  // Woken after the lock is released: a waiter woken while it is held would at once block on it
  // again, one more sleep and wake-up for every event that finds the queue empty.
  if (wasEmpty) {
    Arch::getInstance()->broadcastCondVar(m_queueReadyCond);
  }
  return true;
}

bool SimpleEventQueueBuffer::isEmpty() const
{
  ArchMutexLock lock(m_queueMutex);
  return !m_queueReady;
}
