#pragma once

class CondVarBase;
class Mutex;

// Holds a Mutex (or a condition variable's mutex) for the lifetime of the Lock.
class Lock
{
public:
  explicit Lock(const Mutex *mutex);
  explicit Lock(const CondVarBase *cond);
  Lock(const Lock &) = delete;
  Lock &operator=(const Lock &) = delete;
  ~Lock();

private:
  const Mutex *m_mutex;
};
