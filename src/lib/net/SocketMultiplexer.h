#pragma once

#include "runtime/CondVar.h"
#include "runtime/IArchNetwork.h"
#include "runtime/Mutex.h"

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <vector>

class ISocket;
class ISocketMultiplexerJob;
class Thread;

// Services every registered socket on one thread. Each socket registers a job
// that says whether to watch it for reading and writing and what to run when it
// is ready; the service thread polls all of them without a time-out and keeps
// the job that each run returns as that socket's next job.
//
// Threads: the service thread holds the job list for a whole pass, its poll
// included. addSocket and removeSocket may be called from any other thread:
// they wake the poll through the service thread's unblock pipe and wait until
// the pass has ended. They must not be called from a job (the job's thread
// holds the list; a job changes its registration through its result), nor while
// holding a lock that a job takes.
//
// The multiplexer owns every registered job.
class SocketMultiplexer
{
public:
  SocketMultiplexer();
  SocketMultiplexer(const SocketMultiplexer &) = delete;
  SocketMultiplexer &operator=(const SocketMultiplexer &) = delete;
  // Stops the service thread (also while it is blocked in the poll) and deletes
  // the jobs still registered; their sockets are not told.
  ~SocketMultiplexer();

  // Registers the job for the socket, or replaces the socket's job (the old one
  // is deleted unless it is the same object). Takes ownership of the job.
  void addSocket(ISocket *socket, ISocketMultiplexerJob *job);
  // addSocket for two sockets in one hand-off (a listening socket's job and the job of the
  // connection it has just accepted): each hand-off waits for a pass.
  void addSockets(ISocket *socket, ISocketMultiplexerJob *job, ISocket *other,
                  ISocketMultiplexerJob *otherJob);
  // Deletes the socket's job at once; the socket is in no later poll. No effect
  // for an unknown socket.
  void removeSocket(ISocket *socket);

private:
  // A removed socket's slot stays empty until the service thread drops it.
  using JobList = std::list<std::unique_ptr<ISocketMultiplexerJob>>;
  using JobSlot = JobList::iterator;

  void serviceThread(void *);
  // Registers or replaces the socket's job; with the job list held.
  void registerJob(ISocket *socket, ISocketMultiplexerJob *job);
  void rebuildPollList();
  void runJobs();
  void dropRemovedSockets();

  // Reserve the next turn on the job list, take it, release it.
  void lockJobListLock();
  void lockJobList();
  void unlockJobList();

  Mutex m_mutex;
  CondVar<bool> m_jobsReady;
  CondVar<bool> m_jobListLock;
  CondVar<bool> m_jobListLockLocked;
  bool m_update = false;
  JobList m_socketJobs;
  std::map<ISocket *, JobSlot> m_socketJobMap;
  // Slots emptied since the service thread last dropped them (changed with the job list held), so
  // that a pass with none to drop does not walk every socket.
  std::size_t m_emptiedSlots = 0;
  // Used by the service thread only.
  std::vector<IArchNetwork::PollEntry> m_pollList;
  std::unique_ptr<Thread> m_thread;
};
