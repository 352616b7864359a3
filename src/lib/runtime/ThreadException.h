#pragma once

#include <exception>

// Thread-control exceptions. They are not errors: they unwind a thread's stack to its top,
// where the thread layer ends the thread. No handler may swallow them.
class ThreadException : public std::exception
{
};

// Thrown at a cancellation point of a thread whose cancellation was requested. The thread
// layer ends the thread quietly with an empty result.
class ThreadCancelException : public ThreadException
{
};

// Thrown by Thread::exit to end the calling thread with a result.
class ThreadExitException : public ThreadException
{
public:
  explicit ThreadExitException(void *result) : m_result(result) {}

  void *m_result;
};
