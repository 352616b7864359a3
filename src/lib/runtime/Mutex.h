#pragma once

#include "runtime/IArchMultithread.h"

// A plain (not recursive) mutex of the platform's thread layer. Copying makes a new,
// independent mutex; assignment changes nothing. Usable from any thread.
class Mutex
{
public:
  Mutex();
  Mutex(const Mutex &);
  ~Mutex();

  Mutex &operator=(const Mutex &);

  void lock() const;
  void unlock() const;

  ArchMutex getNative() const { return m_mutex; }

private:
  ArchMutex m_mutex;
};
