#include "runtime/Lock.h"

#include "runtime/CondVarBase.h"
#include "runtime/Mutex.h"

Lock::Lock(const Mutex *mutex) : m_mutex(mutex)
{
  m_mutex->lock();
}

Lock::Lock(const CondVarBase *cond) : m_mutex(cond->getMutex())
{
  m_mutex->lock();
}

Lock::~Lock()
{
  m_mutex->unlock();
}
