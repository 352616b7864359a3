#pragma once

#include "runtime/IArchMultithread.h"

class Mutex;
class Stopwatch;

// A condition variable bound to a Mutex that it does not own. Callers hold the mutex around
// wait and test their own condition in a loop: one wait lasts at most 0.1 s and may end by a
// spurious wake-up. Every wait is a cancellation point (ThreadCancelException).
class CondVarBase
{
public:
  explicit CondVarBase(Mutex *mutex);
  CondVarBase(const CondVarBase &) = delete;
  CondVarBase &operator=(const CondVarBase &) = delete;
  ~CondVarBase();

  void lock() const;
  void unlock() const;
  Mutex *getMutex() const { return m_mutex; }

  void signal();
  void broadcast();

  // True when the wait ended by a wake-up.
  bool wait(double timeoutSeconds = -1.0) const;
  // Waits until woken or until the stopwatch shows that the timeout has been used up.
  bool wait(Stopwatch &timer, double timeoutSeconds) const;

private:
  Mutex *m_mutex;
  ArchCond m_cond;
};
