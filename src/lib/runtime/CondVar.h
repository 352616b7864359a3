#pragma once

#include "runtime/CondVarBase.h"

// A condition variable that carries a value, read and written under its mutex.
template <class T> class CondVar : public CondVarBase
{
public:
  CondVar(Mutex *mutex, const T &value) : CondVarBase(mutex), m_data(value) {}

  CondVar &operator=(const T &value)
  {
    m_data = value;
    return *this;
  }

  operator const T &() const { return m_data; }

private:
  T m_data;
};
