#pragma once

#include "runtime/IArchMultithread.h"
#include "runtime/IJob.h"

#include <memory>

// A thread running one job, or a handle to an existing thread. Copies share the thread's
// record; destroying a Thread does not stop the thread. Safe to use from any thread.
//
// The job runs on the new thread and is deleted there when it ends. An exception other than
// cancellation or exit that leaves the job is logged at error level on the thread and then
// ends the process: a thread that died silently would leave its users waiting for ever.
class Thread
{
public:
  // Starts a thread running the job, which the new thread then owns. Throws
  // MTThreadUnavailableException (the job deleted) when the system refuses the thread.
  explicit Thread(std::unique_ptr<IJob> job);
  // Takes over one reference to the record that the caller already holds.
  explicit Thread(ArchThread thread);
  Thread(const Thread &);
  ~Thread();

  Thread &operator=(const Thread &);

  // Ends the calling thread with the result (by ThreadExitException).
  [[noreturn]] static void exit(void *result);

  // The thread leaves its next (or current) blocking wait by ThreadCancelException.
  void cancel();
  void setPriority(int n);
  // Wakes this thread from a socket poll.
  void unblockPollSocket();

  static Thread getCurrentThread();
  // A cancellation point for the calling thread.
  static void testCancel();

  // True when the thread has exited; negative waits for ever, 0 only tests. A thread waiting
  // for itself gets false at once.
  bool wait(double timeoutSeconds = -1.0) const;
  // Waits without limit; null when the wait returns false.
  void *getResult() const;
  IArchMultithread::ThreadID getID() const;

  bool operator==(const Thread &) const;

  ArchThread getNative() const { return m_thread; }

private:
  static void *threadFunc(void *job);

  ArchThread m_thread;
};
