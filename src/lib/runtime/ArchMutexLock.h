#pragma once

#include "runtime/Arch.h"

// Holds a mutex of the thread layer until it goes out of scope.
class ArchMutexLock
{
public:
  explicit ArchMutexLock(ArchMutex mutex) : m_mutex(mutex) { Arch::getInstance()->lockMutex(m_mutex); }
  ArchMutexLock(const ArchMutexLock &) = delete;
  ArchMutexLock &operator=(const ArchMutexLock &) = delete;
  ~ArchMutexLock() { Arch::getInstance()->unlockMutex(m_mutex); }

private:
  ArchMutex m_mutex;
};
