#pragma once

#include "runtime/IArchMultithread.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

// The thread layer on POSIX threads, one face of the platform object Arch.
//
// Threads are cancelled cooperatively: cancelThread sets a flag and sends SIGUSR1 to the thread,
// which shortens a blocking system call; the thread sees the request at its next cancellation
// point and leaves by ThreadCancelException. SIGPIPE is ignored for the whole process.
//
// A thread that the layer did not start (a Qt thread, the main thread) gets a record when it
// first calls the layer; the record is marked exited when that thread ends.
//
// The first newThread starts the signal thread: SIGINT, SIGTERM, SIGHUP and SIGUSR2 are blocked
// in the calling thread (and so in the threads it creates later) and taken synchronously by the
// signal thread, which calls the installed handler. With no handler, SIGINT and SIGTERM cancel
// the main thread (the thread that constructed the layer); SIGHUP and SIGUSR2 do nothing.
//
// Locking: the thread-table lock is a leaf lock. Signal handlers and the default cancellation
// run after it has been released, so a handler may take its own locks and call this layer.
class ArchMultithreadPosix : public IArchMultithread
{
public:
  ArchMultithreadPosix();
  ArchMultithreadPosix(const ArchMultithreadPosix &) = delete;
  ArchMultithreadPosix &operator=(const ArchMultithreadPosix &) = delete;
  ~ArchMultithreadPosix() override;

  static ArchMultithreadPosix *getInstance();

  // The socket layer keeps each thread's unblock pipe here; the layer never reads it.
  void setNetworkDataForCurrentThread(void *data);
  void setNetworkDataForThread(ArchThread thread, void *data);
  void *getNetworkDataForThread(ArchThread thread);

  ArchCond newCondVar() override;
  void closeCondVar(ArchCond) override;
  void signalCondVar(ArchCond) override;
  void broadcastCondVar(ArchCond) override;
  bool waitCondVar(ArchCond, ArchMutex, double timeoutSeconds) override;

  ArchMutex newMutex() override;
  void closeMutex(ArchMutex) override;
  void lockMutex(ArchMutex) override;
  void unlockMutex(ArchMutex) override;

  ArchThread newThread(ThreadFunc func, void *userData) override;
  ArchThread newCurrentThread() override;
  ArchThread copyThread(ArchThread) override;
  // Dropping the last reference frees the record; the thread itself is not stopped.
  void closeThread(ArchThread) override;
  // Cancels at most once: requests after the cancellation was delivered are ignored.
  void cancelThread(ArchThread) override;
  void setPriorityOfThread(ArchThread, int n) override;
  void testCancelThread() override;
  bool wait(ArchThread, double timeoutSeconds) override;
  bool isSameThread(ArchThread, ArchThread) override;
  bool isExitedThread(ArchThread) override;
  void *getResultOfThread(ArchThread) override;
  ThreadID getIDOfThread(ArchThread) override;

  // Once this returns, the handler it replaced is not running and will not run again (unless it
  // is called from that handler itself). Do not call it while holding a lock that a handler takes.
  void setSignalHandler(ThreadSignal, SignalFunc func, void *userData) override;
  void raiseSignal(ThreadSignal) override;

private:
  using Guard = std::unique_lock<std::mutex>;
  friend class CurrentThreadSlot;

  ArchThread findOrAddCurrent(const Guard &);
  // The table owns every record; a record leaves it when its last reference is dropped.
  ArchThread insert(std::unique_ptr<ArchThreadImpl> record, const Guard &);
  std::unique_ptr<ArchThreadImpl> erase(ArchThread thread, const Guard &);
  // Drops one reference to the record, deleting it with the last; may release the guard.
  void release(ArchThread thread, Guard &guard);
  // Consumes a pending cancellation of the thread; releases the guard before throwing.
  void testCancel(ArchThread thread, Guard &guard);
  void startSignalThread(const Guard &);
  void runThread(ArchThread thread);
  // Records the thread's end and drops its own reference to its record.
  void finishThread(ArchThread thread, void *result);
  void foreignThreadEnded(ArchThread thread);

  static void *threadFunc(void *record);
  static void *signalThreadFunc(void *layer);

  const unsigned m_generation;
  bool m_signalThreadStarted = false;
  std::mutex m_threadMutex;
  ArchThread m_mainThread = nullptr;
  std::list<std::unique_ptr<ArchThreadImpl>> m_threadList;
  ThreadID m_nextID = 0;
  pthread_t m_signalThread{};
  // Set by the destructor before it wakes the signal thread and waits for its end.
  std::atomic<bool> m_signalThreadStopping{false};
  SignalFunc m_signalFunc[MaxSignals]{};
  void *m_signalUserData[MaxSignals]{};
  // How many calls of each signal's handler are running, so that setSignalHandler can wait
  // until a handler it replaces has returned.
  int m_runningHandlers[MaxSignals]{};
  std::condition_variable m_signalDone;
};
