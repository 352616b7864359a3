#include "runtime/Mutex.h"

#include "runtime/Arch.h"

Mutex::Mutex() : m_mutex(Arch::getInstance()->newMutex()) {}

Mutex::Mutex(const Mutex &) : Mutex() {}

Mutex::~Mutex()
{
  Arch::getInstance()->closeMutex(m_mutex);
}

Mutex &Mutex::operator=(const Mutex &)
{
  return *this;
}

void Mutex::lock() const
{
  Arch::getInstance()->lockMutex(m_mutex);
}

void Mutex::unlock() const
{
  Arch::getInstance()->unlockMutex(m_mutex);
}
