#include "net/SocketMultiplexer.h"

#include "net/ISocketMultiplexerJob.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkException.h"
#include "runtime/LatencyProbe.h"
#include "runtime/Lock.h"
#include "runtime/Log.h"
#include "runtime/TMethodJob.h"
#include "runtime/Thread.h"

SocketMultiplexer::SocketMultiplexer()
    : m_jobsReady(&m_mutex, false), m_jobListLock(&m_mutex, false), m_jobListLockLocked(&m_mutex, false)
{
  m_thread = std::make_unique<Thread>(
      std::make_unique<TMethodJob<SocketMultiplexer>>(this, &SocketMultiplexer::serviceThread));
}

SocketMultiplexer::~SocketMultiplexer()
{
  m_thread->cancel();
  m_thread->unblockPollSocket();
  m_thread->wait(-1.0);
  m_thread.reset();
  // The jobs still registered are deleted with the members, once no pass can reach them.
}

void SocketMultiplexer::addSocket(ISocket *socket, ISocketMultiplexerJob *job)
{
  lockJobListLock();
  m_thread->unblockPollSocket();
  lockJobList();
  registerJob(socket, job);
  unlockJobList();
}

void SocketMultiplexer::addSockets(ISocket *socket, ISocketMultiplexerJob *job, ISocket *other,
                                   ISocketMultiplexerJob *otherJob)
{
  lockJobListLock();
  m_thread->unblockPollSocket();
  lockJobList();
  registerJob(socket, job);
  registerJob(other, otherJob);
  unlockJobList();
}

void SocketMultiplexer::registerJob(ISocket *socket, ISocketMultiplexerJob *job)
{
  if (auto i = m_socketJobMap.find(socket); i == m_socketJobMap.end()) {
    m_socketJobs.emplace_back(job);
    m_socketJobMap.emplace(socket, std::prev(m_socketJobs.end()));
  } else if (i->second->get() != job) {
    i->second->reset(job);
  }
  m_update = true;
}

void SocketMultiplexer::removeSocket(ISocket *socket)
{
  lockJobListLock();
  m_thread->unblockPollSocket();
  lockJobList();

  if (auto i = m_socketJobMap.find(socket); i != m_socketJobMap.end() && *i->second != nullptr) {
    i->second->reset();
    m_update = true;
    ++m_emptiedSlots;
  }

  unlockJobList();
}

void SocketMultiplexer::serviceThread(void *)
{
  for (;;) {
    Thread::testCancel();
    {
      Lock lock(&m_mutex);
      while (!static_cast<bool>(m_jobsReady)) {
        m_jobsReady.wait();
      }
    }

    lockJobListLock();
    lockJobList();

    if (m_update) {
      m_update = false;
      rebuildPollList();
    }

    int status = 0;
    if (!m_pollList.empty()) {
      try {
        status =
            Arch::getInstance()->pollSocket(m_pollList.data(), static_cast<int>(m_pollList.size()), -1.0);
      } catch (const ArchNetworkException &e) {
        brimlock::log("%z2error in socket multiplexer: %s", e.what());
        status = 0;
      }
    }
    if (status > 0) {
      brimlock::latency::mark(brimlock::latency::Stage::Polled);
      runJobs();
    }
    dropRemovedSockets();

    unlockJobList();
  }
}

void SocketMultiplexer::rebuildPollList()
{
  m_pollList.clear();
  m_pollList.reserve(m_socketJobMap.size());
  for (const std::unique_ptr<ISocketMultiplexerJob> &job : m_socketJobs) {
    if (job == nullptr) {
      continue;
    }
    IArchNetwork::PollEntry entry;
    entry.m_socket = job->getSocket();
    if (job->isReadable()) {
      entry.m_events |= IArchNetwork::PollIn;
    }
    if (job->isWritable()) {
      entry.m_events |= IArchNetwork::PollOut;
    }
    m_pollList.push_back(entry);
  }
}

// Poll entries and jobs stay paired in list order: slots emptied by
// removeSocket during this pass were already empty when the poll list was
// built, or were emptied by a job result below.
void SocketMultiplexer::runJobs()
{
  size_t i = 0;
  for (auto slot = m_socketJobs.begin(); slot != m_socketJobs.end() && i < m_pollList.size(); ++slot) {
    ISocketMultiplexerJob *job = slot->get();
    if (job == nullptr) {
      continue;
    }
    const uint16_t revents = m_pollList[i].m_revents;
    const bool read = (revents & IArchNetwork::PollIn) != 0;
    const bool write = (revents & IArchNetwork::PollOut) != 0;
    const bool error = (revents & (IArchNetwork::PollError | IArchNetwork::PollInvalid)) != 0;

    // A result other than the job itself is a new job, handed to the slot.
    ISocketMultiplexerJob *next = job->run(read, write, error);
    if (next != job) {
      Lock lock(&m_mutex);
      slot->reset(next);
      m_update = true;
      if (next == nullptr) {
        ++m_emptiedSlots;
      }
    }
    ++i;
  }
}

void SocketMultiplexer::dropRemovedSockets()
{
  if (m_emptiedSlots == 0) {
    return;
  }
  m_emptiedSlots = 0;
  for (auto i = m_socketJobMap.begin(); i != m_socketJobMap.end();) {
    if (*i->second == nullptr) {
      m_socketJobs.erase(i->second);
      i = m_socketJobMap.erase(i);
      m_update = true;
    } else {
      ++i;
    }
  }
}

void SocketMultiplexer::lockJobListLock()
{
  Lock lock(&m_mutex);
  while (static_cast<bool>(m_jobListLockLocked)) {
    m_jobListLockLocked.wait();
  }
  m_jobListLockLocked = true;
}

void SocketMultiplexer::lockJobList()
{
  Lock lock(&m_mutex);
  while (static_cast<bool>(m_jobListLock)) {
    m_jobListLock.wait();
  }
  m_jobListLock = true;
  m_jobListLockLocked = false;
  m_jobListLockLocked.broadcast();
}

void SocketMultiplexer::unlockJobList()
{
  Lock lock(&m_mutex);
  m_jobListLock = false;
  m_jobListLock.signal();
  const bool ready = !m_socketJobMap.empty();
  if (ready != static_cast<bool>(m_jobsReady)) {
    m_jobsReady = ready;
    m_jobsReady.signal();
  }
}
