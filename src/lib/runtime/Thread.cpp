#include "runtime/Thread.h"

#include "runtime/Arch.h"
#include "runtime/BaseException.h"
#include "runtime/IJob.h"
#include "runtime/Log.h"
#include "runtime/MTException.h"
#include "runtime/ThreadException.h"

#include <exception>
#include <memory>

namespace {

template <class... Args> void logLine(const char *format, Args... args)
{
  if (Log *log = Log::getInstance()) {
    log->print(nullptr, 0, format, args...);
  }
}

IArchMultithread::ThreadID currentThreadID()
{
  Arch *arch = Arch::getInstance();
  ArchThread self = arch->newCurrentThread();
  const IArchMultithread::ThreadID id = arch->getIDOfThread(self);
  arch->closeThread(self);
  return id;
}

} // namespace

Thread::Thread(std::unique_ptr<IJob> job)
{
  m_thread = Arch::getInstance()->newThread(&Thread::threadFunc, job.get());
  if (m_thread == nullptr) {
    throw MTThreadUnavailableException();
  }
  // The new thread adopts the job in threadFunc.
  job.release();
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

void Thread::unblockPollSocket()
{
  Arch::getInstance()->unblockPollSocket(m_thread);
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
  const IArchMultithread::ThreadID id = currentThreadID();
  logLine("%z5thread 0x%08x entry", id);

  // Deleted on every way out, before an exception is passed on.
  std::unique_ptr<IJob> job(static_cast<IJob *>(vjob));
  try {
    job->run();
  } catch (const ThreadCancelException &) {
    logLine("%z5caught cancel on thread 0x%08x", id);
    throw;
  } catch (const ThreadExitException &e) {
    logLine("%z5caught exit on thread 0x%08x, result %p", id, e.m_result);
    return e.m_result;
  } catch (const BaseException &e) {
    logLine("%z1exception on thread 0x%08x: %s", id, e.what());
    throw;
  } catch (const std::exception &e) {
    logLine("%z1standard exception on thread 0x%08x: %s", id, e.what());
    throw;
  } catch (...) {
    logLine("%z1non-exception throw on thread 0x%08x: <unknown>", id);
    throw;
  }
  logLine("%z5thread 0x%08x exit", id);
  return nullptr;
}
