#include "runtime/ArchMultithreadPosix.h"

#include "runtime/Arch.h"
#include "runtime/ThreadException.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>

class ArchThreadImpl
{
public:
  int m_refCount = 1;
  IArchMultithread::ThreadID m_id = 0;
  pthread_t m_thread{};
  IArchMultithread::ThreadFunc m_func = nullptr;
  void *m_userData = nullptr;
  bool m_cancel = false;
  bool m_cancelling = false;
  bool m_exited = false;
  void *m_result = nullptr;
  void *m_networkData = nullptr;
};

class ArchMutexImpl
{
public:
  ArchMutexImpl() { pthread_mutex_init(&m_mutex, nullptr); }
  ArchMutexImpl(const ArchMutexImpl &) = delete;
  ArchMutexImpl &operator=(const ArchMutexImpl &) = delete;
  ~ArchMutexImpl() { pthread_mutex_destroy(&m_mutex); }

  pthread_mutex_t m_mutex;
};

class ArchCondImpl
{
public:
  ArchCondImpl()
  {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Deadlines on the monotonic clock: a step of the wall clock must not stretch a wait.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
  }
  ArchCondImpl(const ArchCondImpl &) = delete;
  ArchCondImpl &operator=(const ArchCondImpl &) = delete;
  ~ArchCondImpl() { pthread_cond_destroy(&m_cond); }

  pthread_cond_t m_cond;
};

namespace {

std::atomic<ArchMultithreadPosix *> s_instance{nullptr};

// Tells layers apart that were made one after the other at the same address.
std::atomic<unsigned> s_lastGeneration{0};

// Held by the signal thread while it dispatches and by the destructor while it clears the
// instance, so that a dispatch never runs on a layer that is being destroyed.
std::mutex s_dispatchMutex;

constexpr double kMaxWaitSlice = 0.1;

void wakeUp(int)
{
  // Only interrupts a blocking system call; the cancellation flag carries the information.
}

sigset_t handledSignals()
{
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR2);
  return set;
}

timespec monotonicDeadline(double seconds)
{
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const auto whole = static_cast<time_t>(seconds);
  deadline.tv_sec += whole;
  deadline.tv_nsec += static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
  if (deadline.tv_nsec > 999999999) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  return deadline;
}

} // namespace

// Each thread finds its own record through this slot rather than by its system handle: the
// system reuses the handle of an ended thread, whose record may still be referenced.
class CurrentThreadSlot
{
public:
  ~CurrentThreadSlot()
  {
    if (m_record != nullptr && owns(s_instance.load())) {
      m_layer->foreignThreadEnded(m_record);
    }
  }

  ArchThread get(const ArchMultithreadPosix *layer) const { return owns(layer) ? m_record : nullptr; }

  void set(ArchMultithreadPosix *layer, ArchThread record)
  {
    m_layer = layer;
    m_generation = layer != nullptr ? layer->m_generation : 0;
    m_record = record;
  }

private:
  bool owns(const ArchMultithreadPosix *layer) const
  {
    return layer != nullptr && layer == m_layer && layer->m_generation == m_generation;
  }

  ArchMultithreadPosix *m_layer = nullptr;
  unsigned m_generation = 0;
  ArchThread m_record = nullptr;
};

namespace {

thread_local CurrentThreadSlot t_currentThread;

// How many calls of each signal's handler the calling thread is running.
thread_local int t_handling[IArchMultithread::MaxSignals]{};

} // namespace

ArchMultithreadPosix::ArchMultithreadPosix() : m_generation(++s_lastGeneration)
{
  s_instance = this;

  {
    Guard guard(m_threadMutex);
    auto mainThread = std::make_unique<ArchThreadImpl>();
    mainThread->m_thread = pthread_self();
    m_mainThread = insert(std::move(mainThread), guard);
  }
  t_currentThread.set(this, m_mainThread);

  // No SA_RESTART: a system call interrupted by the wake-up fails with EINTR.
  struct sigaction act
  {
  };
  act.sa_handler = &wakeUp;
  sigemptyset(&act.sa_mask);
  act.sa_flags = 0;
  sigaction(SIGUSR1, &act, nullptr);

  // A write to a closed peer must fail with EPIPE in every thread, not end the process.
  struct sigaction ignore
  {
  };
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ArchMultithreadPosix::~ArchMultithreadPosix()
{
  {
    std::lock_guard<std::mutex> dispatch(s_dispatchMutex);
    ArchMultithreadPosix *self = this;
    s_instance.compare_exchange_strong(self, nullptr);
  }

  // The signal thread ends with the layer that started it. Left running, it kept the process
  // multi-threaded to its end, and a process with threads still running at its exit is held
  // there for a second by ThreadSanitizer, longer than a graceful stop may take.
  Guard guard(m_threadMutex);
  if (m_signalThreadStarted) {
    m_signalThreadStopping = true;
    guard.unlock();
    pthread_kill(m_signalThread, SIGUSR2);
    pthread_join(m_signalThread, nullptr);
    guard.lock();
  }
  for (std::unique_ptr<ArchThreadImpl> &thread : m_threadList) {
    // The table holds a reference only to threads it did not start. A record that is still
    // referenced stays with its holders, who may yet read it.
    if (thread->m_func != nullptr || --thread->m_refCount > 0) {
      thread.release();
    }
  }
  m_threadList.clear();
}

ArchMultithreadPosix *ArchMultithreadPosix::getInstance()
{
  return s_instance;
}

void ArchMultithreadPosix::setNetworkDataForCurrentThread(void *data)
{
  Guard guard(m_threadMutex);
  findOrAddCurrent(guard)->m_networkData = data;
}

void ArchMultithreadPosix::setNetworkDataForThread(ArchThread thread, void *data)
{
  Guard guard(m_threadMutex);
  thread->m_networkData = data;
}

void *ArchMultithreadPosix::getNetworkDataForThread(ArchThread thread)
{
  Guard guard(m_threadMutex);
  return thread->m_networkData;
}

// A condition or mutex handle belongs to the caller of newCondVar or newMutex until closeCondVar or
// closeMutex takes it back and frees it.
ArchCond ArchMultithreadPosix::newCondVar()
{
  return std::make_unique<ArchCondImpl>().release();
}

void ArchMultithreadPosix::closeCondVar(ArchCond cond)
{
  const std::unique_ptr<ArchCondImpl> closed(cond);
}

void ArchMultithreadPosix::signalCondVar(ArchCond cond)
{
  pthread_cond_signal(&cond->m_cond);
}

void ArchMultithreadPosix::broadcastCondVar(ArchCond cond)
{
  pthread_cond_broadcast(&cond->m_cond);
}

bool ArchMultithreadPosix::waitCondVar(ArchCond cond, ArchMutex mutex, double timeout)
{
  // One slice at most, so that the caller's loop sees a cancellation within 0.1 s.
  if (timeout < 0.0 || timeout > kMaxWaitSlice) {
    timeout = kMaxWaitSlice;
  }

  testCancelThread();
  const timespec deadline = monotonicDeadline(timeout);
  const int status = pthread_cond_timedwait(&cond->m_cond, &mutex->m_mutex, &deadline);
  testCancelThread();
  return status == 0;
}

ArchMutex ArchMultithreadPosix::newMutex()
{
  return std::make_unique<ArchMutexImpl>().release();
}

void ArchMultithreadPosix::closeMutex(ArchMutex mutex)
{
  const std::unique_ptr<ArchMutexImpl> closed(mutex);
}

void ArchMultithreadPosix::lockMutex(ArchMutex mutex)
{
  pthread_mutex_lock(&mutex->m_mutex);
}

void ArchMultithreadPosix::unlockMutex(ArchMutex mutex)
{
  pthread_mutex_unlock(&mutex->m_mutex);
}

ArchThread ArchMultithreadPosix::newThread(ThreadFunc func, void *userData)
{
  Guard guard(m_threadMutex);

  if (!m_signalThreadStarted) {
    m_signalThreadStarted = true;
    startSignalThread(guard);
  }

  auto record = std::make_unique<ArchThreadImpl>();
  record->m_func = func;
  record->m_userData = userData;

  pthread_attr_t attr;
  int status = pthread_attr_init(&attr);
  if (status == 0) {
    status = pthread_create(&record->m_thread, &attr, &ArchMultithreadPosix::threadFunc, record.get());
    pthread_attr_destroy(&attr);
  }
  if (status != 0) {
    return nullptr;
  }

  // The new thread waits for the table lock before it runs, so it is registered first.
  ArchThread thread = insert(std::move(record), guard);
  ++thread->m_refCount;
  return thread;
}

ArchThread ArchMultithreadPosix::newCurrentThread()
{
  Guard guard(m_threadMutex);
  ArchThread thread = findOrAddCurrent(guard);
  ++thread->m_refCount;
  return thread;
}

ArchThread ArchMultithreadPosix::copyThread(ArchThread thread)
{
  Guard guard(m_threadMutex);
  ++thread->m_refCount;
  return thread;
}

void ArchMultithreadPosix::closeThread(ArchThread thread)
{
  Guard guard(m_threadMutex);
  release(thread, guard);
}

void ArchMultithreadPosix::release(ArchThread thread, Guard &guard)
{
  if (--thread->m_refCount > 0) {
    return;
  }
  if (thread->m_func != nullptr) {
    pthread_detach(thread->m_thread);
  }
  const std::unique_ptr<ArchThreadImpl> closed = erase(thread, guard);
  guard.unlock();
}

void ArchMultithreadPosix::cancelThread(ArchThread thread)
{
  Guard guard(m_threadMutex);
  if (thread->m_exited || thread->m_cancelling) {
    return;
  }
  thread->m_cancel = true;
  // Sent while the lock is held: a thread that has not set exited cannot have ended yet, so its
  // handle is still valid. The wake-up handler takes no lock.
  pthread_kill(thread->m_thread, SIGUSR1);
}

void ArchMultithreadPosix::setPriorityOfThread(ArchThread, int)
{
  // Thread priorities are left to the system on this platform.
}

void ArchMultithreadPosix::testCancelThread()
{
  Guard guard(m_threadMutex);
  testCancel(findOrAddCurrent(guard), guard);
}

bool ArchMultithreadPosix::wait(ArchThread target, double timeout)
{
  ArchThread self;
  {
    Guard guard(m_threadMutex);
    self = findOrAddCurrent(guard);
    if (target == self) {
      return false;
    }
    ++target->m_refCount;
  }

  struct Release
  {
    ArchMultithreadPosix *layer;
    ArchThread thread;
    ~Release() { layer->closeThread(thread); }
  } release{this, target};

  const auto exitedOrCancelled = [this, self, target] {
    Guard guard(m_threadMutex);
    testCancel(self, guard);
    return target->m_exited;
  };

  if (exitedOrCancelled()) {
    return true;
  }
  if (timeout == 0.0) {
    return false;
  }

  const double start = Arch::time();
  for (;;) {
    Arch::sleep(0.05);
    if (exitedOrCancelled()) {
      return true;
    }
    if (timeout >= 0.0 && Arch::time() - start > timeout) {
      return false;
    }
  }
}

bool ArchMultithreadPosix::isSameThread(ArchThread a, ArchThread b)
{
  return a == b;
}

bool ArchMultithreadPosix::isExitedThread(ArchThread thread)
{
  Guard guard(m_threadMutex);
  return thread->m_exited;
}

void *ArchMultithreadPosix::getResultOfThread(ArchThread thread)
{
  Guard guard(m_threadMutex);
  return thread->m_result;
}

IArchMultithread::ThreadID ArchMultithreadPosix::getIDOfThread(ArchThread thread)
{
  return thread->m_id;
}

void ArchMultithreadPosix::setSignalHandler(ThreadSignal signal, SignalFunc func, void *userData)
{
  Guard guard(m_threadMutex);
  m_signalFunc[signal] = func;
  m_signalUserData[signal] = userData;
  // A handler that replaces itself must not wait for its own return.
  const int own = t_handling[signal];
  m_signalDone.wait(guard, [this, signal, own] { return m_runningHandlers[signal] <= own; });
}

void ArchMultithreadPosix::raiseSignal(ThreadSignal signal)
{
  Guard guard(m_threadMutex);
  const SignalFunc func = m_signalFunc[signal];
  void *const userData = m_signalUserData[signal];

  if (func == nullptr) {
    guard.unlock();
    if (signal == Interrupt || signal == Terminate) {
      cancelThread(m_mainThread);
    }
    return;
  }

  ++m_runningHandlers[signal];
  guard.unlock();

  // The handler runs without the table lock, so it may take its own locks (which the threads
  // waiting on them may hold while they call this layer) and call this layer.
  struct Running
  {
    ArchMultithreadPosix *layer;
    ThreadSignal signal;
    Running(ArchMultithreadPosix *layer, ThreadSignal signal) : layer(layer), signal(signal)
    {
      ++t_handling[signal];
    }
    ~Running()
    {
      --t_handling[signal];
      Guard guard(layer->m_threadMutex);
      --layer->m_runningHandlers[signal];
      layer->m_signalDone.notify_all();
    }
  } running(this, signal);
  func(signal, userData);
  pthread_kill(m_mainThread->m_thread, SIGUSR1);
}

ArchThread ArchMultithreadPosix::findOrAddCurrent(const Guard &guard)
{
  if (ArchThread thread = t_currentThread.get(this)) {
    return thread;
  }

  // A thread this layer did not start (a Qt thread, a test's thread): its record is held by the
  // table until the thread ends.
  auto record = std::make_unique<ArchThreadImpl>();
  record->m_thread = pthread_self();
  ArchThread thread = insert(std::move(record), guard);
  t_currentThread.set(this, thread);
  return thread;
}

void ArchMultithreadPosix::foreignThreadEnded(ArchThread thread)
{
  Guard guard(m_threadMutex);
  if (thread == m_mainThread) {
    return;
  }
  thread->m_exited = true;
  if (--thread->m_refCount == 0) {
    const std::unique_ptr<ArchThreadImpl> ended = erase(thread, guard);
    guard.unlock();
  }
}

ArchThread ArchMultithreadPosix::insert(std::unique_ptr<ArchThreadImpl> record, const Guard &)
{
  record->m_id = ++m_nextID;
  m_threadList.push_back(std::move(record));
  return m_threadList.back().get();
}

std::unique_ptr<ArchThreadImpl> ArchMultithreadPosix::erase(ArchThread thread, const Guard &)
{
  const auto found = std::find_if(
      m_threadList.begin(), m_threadList.end(),
      [thread](const std::unique_ptr<ArchThreadImpl> &record) { return record.get() == thread; });
  if (found == m_threadList.end()) {
    // A record still referenced when an earlier layer ended was left to its holders: the last
    // of them frees it.
    return std::unique_ptr<ArchThreadImpl>(thread);
  }
  std::unique_ptr<ArchThreadImpl> record = std::move(*found);
  m_threadList.erase(found);
  return record;
}

void ArchMultithreadPosix::testCancel(ArchThread thread, Guard &guard)
{
  if (!thread->m_cancel || thread->m_cancelling) {
    return;
  }
  thread->m_cancel = false;
  thread->m_cancelling = true;
  guard.unlock();
  throw ThreadCancelException();
}

void ArchMultithreadPosix::startSignalThread(const Guard &)
{
  const sigset_t set = handledSignals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &set, &previous);

  pthread_attr_t attr;
  int status = pthread_attr_init(&attr);
  if (status == 0) {
    status = pthread_create(&m_signalThread, &attr, &ArchMultithreadPosix::signalThreadFunc, this);
    pthread_attr_destroy(&attr);
  }
  if (status != 0) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    m_signalThreadStarted = false;
  }
}

void *ArchMultithreadPosix::threadFunc(void *record)
{
  // Only the cooperative cancellation of this layer ends a thread.
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
  s_instance.load()->runThread(static_cast<ArchThread>(record));
  return nullptr;
}

void ArchMultithreadPosix::runThread(ArchThread thread)
{
  setPriorityOfThread(thread, 1);

  // Wait until newThread has registered this thread.
  {
    Guard guard(m_threadMutex);
  }
  t_currentThread.set(this, thread);
  struct ForgetRecord
  {
    ~ForgetRecord() { t_currentThread.set(nullptr, nullptr); }
  } forget;

  void *result = nullptr;
  try {
    result = thread->m_func(thread->m_userData);
  } catch (const ThreadCancelException &) {
    finishThread(thread, nullptr);
    return;
  } catch (...) {
    // Already logged by the thread's owner; the process's terminate handler takes over. The thread
    // is not marked as exited: a waiter woken now could end the process normally before the
    // terminate handler runs, and a failure would end as a success.
    throw;
  }
  finishThread(thread, result);
}

void ArchMultithreadPosix::finishThread(ArchThread thread, void *result)
{
  // One step under the lock: once a waiter sees the thread exited, its owner may destroy this
  // layer, so the thread touches nothing of it after the lock is released (not even through a
  // virtual call).
  Guard guard(m_threadMutex);
  thread->m_result = result;
  thread->m_exited = true;
  release(thread, guard);
}

void *ArchMultithreadPosix::signalThreadFunc(void *layer)
{
  const auto &stopping = static_cast<ArchMultithreadPosix *>(layer)->m_signalThreadStopping;
  const sigset_t set = handledSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) {
      continue;
    }
    if (stopping) {
      return nullptr;
    }

    ThreadSignal which;
    switch (signal) {
    case SIGINT:
      which = Interrupt;
      break;
    case SIGTERM:
      which = Terminate;
      break;
    case SIGHUP:
      which = Hangup;
      break;
    case SIGUSR2:
      which = User;
      break;
    default:
      continue;
    }

    std::lock_guard<std::mutex> dispatch(s_dispatchMutex);
    if (ArchMultithreadPosix *layer = s_instance) {
      layer->raiseSignal(which);
    }
  }
}
