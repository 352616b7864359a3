#pragma once

class ArchCondImpl;
class ArchMutexImpl;
class ArchThreadImpl;

using ArchCond = ArchCondImpl *;
using ArchMutex = ArchMutexImpl *;
using ArchThread = ArchThreadImpl *;

// The platform's thread layer: opaque handles for threads, mutexes and condition variables,
// cooperative cancellation and a signal thread that turns process signals into handler calls.
//
// Every blocking wait of the layer (condition waits, waits on threads) is a cancellation point:
// a thread whose cancellation was requested leaves it by ThreadCancelException.
class IArchMultithread
{
public:
  enum ThreadSignal {
    Interrupt, // SIGINT
    Terminate, // SIGTERM
    Hangup,    // SIGHUP
    User,      // SIGUSR2
    MaxSignals
  };

  using ThreadID = unsigned int;
  using ThreadFunc = void *(*)(void *);
  // Runs on the signal thread, never in an asynchronous signal context.
  using SignalFunc = void (*)(ThreadSignal, void *userData);

  virtual ~IArchMultithread() = default;

  virtual ArchCond newCondVar() = 0;
  virtual void closeCondVar(ArchCond) = 0;
  virtual void signalCondVar(ArchCond) = 0;
  virtual void broadcastCondVar(ArchCond) = 0;
  // The caller holds the mutex. One wait lasts at most 0.1 s whatever the timeout (negative
  // means for ever), so true only says that the wait ended by a wake-up: callers re-test their
  // own predicate in a loop.
  virtual bool waitCondVar(ArchCond, ArchMutex, double timeoutSeconds) = 0;

  virtual ArchMutex newMutex() = 0;
  virtual void closeMutex(ArchMutex) = 0;
  virtual void lockMutex(ArchMutex) = 0;
  virtual void unlockMutex(ArchMutex) = 0;

  // Starts a thread running func(userData); the record holds one reference for the caller.
  // Returns null when the system refuses the thread.
  virtual ArchThread newThread(ThreadFunc func, void *userData) = 0;
  // The calling thread's record with one reference added for the caller.
  virtual ArchThread newCurrentThread() = 0;
  virtual ArchThread copyThread(ArchThread) = 0;
  virtual void closeThread(ArchThread) = 0;
  virtual void cancelThread(ArchThread) = 0;
  virtual void setPriorityOfThread(ArchThread, int n) = 0;
  virtual void testCancelThread() = 0;
  // True when the thread has exited; a negative timeout waits until it does, 0 only tests.
  virtual bool wait(ArchThread, double timeoutSeconds) = 0;
  virtual bool isSameThread(ArchThread, ArchThread) = 0;
  virtual bool isExitedThread(ArchThread) = 0;
  virtual void *getResultOfThread(ArchThread) = 0;
  virtual ThreadID getIDOfThread(ArchThread) = 0;

  // Installs (or, with a null func, removes) the handler of one signal.
  virtual void setSignalHandler(ThreadSignal, SignalFunc func, void *userData) = 0;
  // Runs what the signal means; called by the signal thread.
  virtual void raiseSignal(ThreadSignal) = 0;
};
