#include "runtime/Thread.h"

#include "runtime/Arch.h"
#include "runtime/IJob.h"
#include "runtime/MTException.h"
#include "runtime/ThreadException.h"

#include <memory>

Thread::Thread(IJob *adoptedJob)
{
  m_thread = Arch::getInstance()->newThread(&Thread::threadFunc, adoptedJob);
  if (m_thread == nullptr) {
    delete adoptedJob;
    throw MTThreadUnavailableException();
  }
}

Thread::Thread(ArchThread thread) : m_thread(thread) {}

Thread::Thread(const Thread &other) : m_thread(Arch::getInstance()->copyThread(other.m_thread)) {}

Thread::~Thread()
{
  Arch::getInstance()->closeThread(m_thread);
}

Thread &Thread::operator=(const Thread &other)
{
  // Take the other reference first: other may share this record.
  ArchThread copy = Arch::getInstance()->copyThread(other.m_thread);
  Arch::getInstance()->closeThread(m_thread);
  m_thread = copy;
  return *this;
}

void Thread::exit(void *result)
{
  throw ThreadExitException(result);
}

void Thread::cancel()
{
  Arch::getInstance()->cancelThread(m_thread);
}

void Thread::setPriority(int n)
{
  Arch::getInstance()->setPriorityOfThread(m_thread, n);
}

Thread Thread::getCurrentThread()
{
  return Thread(Arch::getInstance()->newCurrentThread());
}

void Thread::testCancel()
{
  Arch::getInstance()->testCancelThread();
}

bool Thread::wait(double timeout) const
{
  return Arch::getInstance()->wait(m_thread, timeout);
}

void *Thread::getResult() const
{
  return wait() ? Arch::getInstance()->getResultOfThread(m_thread) : nullptr;
}

IArchMultithread::ThreadID Thread::getID() const
{
  return Arch::getInstance()->getIDOfThread(m_thread);
}

bool Thread::operator==(const Thread &other) const
{
  return Arch::getInstance()->isSameThread(m_thread, other.m_thread);
}

void *Thread::threadFunc(void *vjob)
{
  std::unique_ptr<IJob> job(static_cast<IJob *>(vjob));
  try {
    job->run();
  } catch (const ThreadExitException &e) {
    return e.m_result;
  }
  return nullptr;
}
