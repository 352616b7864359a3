#include "runtime/CondVarBase.h"

#include "runtime/Arch.h"
#include "runtime/Mutex.h"
#include "runtime/Stopwatch.h"

#include <algorithm>

CondVarBase::CondVarBase(Mutex *mutex) : m_mutex(mutex), m_cond(Arch::getInstance()->newCondVar()) {}

CondVarBase::~CondVarBase()
{
  Arch::getInstance()->closeCondVar(m_cond);
}

void CondVarBase::lock() const
{
  m_mutex->lock();
}

void CondVarBase::unlock() const
{
  m_mutex->unlock();
}

void CondVarBase::signal()
{
  Arch::getInstance()->signalCondVar(m_cond);
}

void CondVarBase::broadcast()
{
  Arch::getInstance()->broadcastCondVar(m_cond);
}

bool CondVarBase::wait(double timeout) const
{
  return Arch::getInstance()->waitCondVar(m_cond, m_mutex->getNative(), timeout);
}

bool CondVarBase::wait(Stopwatch &timer, double timeout) const
{
  double remaining = timeout - timer.getTime();
  do {
    if (wait(std::max(remaining, 0.0))) {
      return true;
    }
    remaining = timeout - timer.getTime();
  } while (remaining >= 0.0);
  return false;
}
