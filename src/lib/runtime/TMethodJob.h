#pragma once

#include "runtime/IJob.h"

// A job that calls a member function of an object with an untyped argument.
template <class T> class TMethodJob : public IJob
{
public:
  using Method = void (T::*)(void *);

  TMethodJob(T *object, Method method, void *arg = nullptr) : m_object(object), m_method(method), m_arg(arg)
  {
  }

  void run() override
  {
    if (m_object != nullptr) {
      (m_object->*m_method)(m_arg);
    }
  }

private:
  T *m_object;
  Method m_method;
  void *m_arg;
};
