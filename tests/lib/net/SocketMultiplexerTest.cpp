#include "net/SocketMultiplexer.h"
#include "net/ISocket.h"
#include "net/ISocketMultiplexerJob.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkBSD.h"
#include "runtime/Log.h"
#include "support/ArchTestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>

namespace {

// A registration key; the multiplexer never calls it.
class DummySocket : public ISocket
{
public:
  void bind(const NetworkAddress &) override {}
  void close() override {}
  void *getEventTarget() const override { return nullptr; }
};

// One end of a socket pair is watched; the test makes it readable by writing to the other end.
class Pair
{
public:
  Pair()
  {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Arch::getInstance()->setBlockingOnSocket(fds[0], false);
    m_watched = new ArchSocketImpl{fds[0], 1};
    m_other = fds[1];
  }
  Pair(const Pair &) = delete;
  Pair &operator=(const Pair &) = delete;
  ~Pair()
  {
    Arch::getInstance()->closeSocket(m_watched);
    ::close(m_other);
  }

  void poke() const { ASSERT_EQ(::write(m_other, "x", 1), 1); }

  ArchSocket m_watched;
  int m_other;
};

// Counts its runs and its deletion; drains what it reads; returns what the test chooses.
class CountingJob : public ISocketMultiplexerJob
{
public:
  CountingJob(ArchSocket socket, std::atomic<int> &runs, std::atomic<int> &deleted)
      : m_socket(Arch::getInstance()->copySocket(socket)), m_runs(runs), m_deleted(deleted)
  {
  }
  ~CountingJob() override
  {
    ++m_deleted;
    Arch::getInstance()->closeSocket(m_socket);
  }

  ISocketMultiplexerJob *run(bool readable, bool, bool) override
  {
    if (readable) {
      char buffer[64];
      bool endOfStream = false;
      Arch::getInstance()->readSocket(m_socket, buffer, sizeof(buffer), endOfStream);
      ++m_runs;
      if (m_next) {
        return m_next();
      }
    }
    return this;
  }
  ArchSocket getSocket() const override { return m_socket; }
  bool isReadable() const override { return true; }
  bool isWritable() const override { return false; }

  // What run returns after a read; itself when empty.
  std::function<ISocketMultiplexerJob *()> m_next;

private:
  ArchSocket m_socket;
  std::atomic<int> &m_runs;
  std::atomic<int> &m_deleted;
};

template <class Predicate> bool eventually(Predicate predicate, double seconds = 20.0)
{
  const double deadline = Arch::time() + seconds;
  while (!predicate()) {
    if (Arch::time() > deadline) {
      return false;
    }
    Arch::sleep(0.002);
  }
  return true;
}

class SocketMultiplexerTest : public ::testing::Test
{
protected:
  // Registers a job and waits until it has run once, so the service thread is then blocked in its
  // poll with nothing ready.
  CountingJob *addAndWaitForAPass(DummySocket &socket, Pair &pair)
  {
    auto *job = new CountingJob(pair.m_watched, m_runs, m_deleted);
    m_multiplexer->addSocket(&socket, job);
    pair.poke();
    EXPECT_TRUE(eventually([&] { return m_runs.load() == 1; }));
    return job;
  }

  Log m_log;
  std::atomic<int> m_runs{0};
  std::atomic<int> m_deleted{0};
  std::unique_ptr<SocketMultiplexer> m_multiplexer = std::make_unique<SocketMultiplexer>();
};

} // namespace

TEST_F(SocketMultiplexerTest, AddingReplacingAndRemovingWhileThePollBlocksReturnPromptly)
{
  DummySocket a;
  DummySocket b;
  Pair pairA;
  Pair pairB;
  addAndWaitForAPass(a, pairA);

  std::atomic<int> runsB{0};
  std::atomic<int> deletedB{0};
  double start = Arch::time();
  m_multiplexer->addSocket(&b, new CountingJob(pairB.m_watched, runsB, deletedB));
  EXPECT_LT(Arch::time() - start, 2.0);

  start = Arch::time();
  m_multiplexer->addSocket(&b, new CountingJob(pairB.m_watched, runsB, deletedB));
  EXPECT_LT(Arch::time() - start, 2.0);
  EXPECT_EQ(deletedB.load(), 1);

  start = Arch::time();
  m_multiplexer->removeSocket(&b);
  EXPECT_LT(Arch::time() - start, 2.0);
  EXPECT_EQ(deletedB.load(), 2);
}

TEST_F(SocketMultiplexerTest, TheFirstSocketWakesTheIdleServiceThread)
{
  DummySocket a;
  Pair pair;
  m_multiplexer->addSocket(&a, new CountingJob(pair.m_watched, m_runs, m_deleted));
  pair.poke();
  EXPECT_TRUE(eventually([&] { return m_runs.load() == 1; }));
}

TEST_F(SocketMultiplexerTest, AReplacedJobIsDeletedAndTheNewOneServesFromTheNextPass)
{
  DummySocket a;
  Pair pair;
  addAndWaitForAPass(a, pair);

  std::atomic<int> newRuns{0};
  std::atomic<int> newDeleted{0};
  m_multiplexer->addSocket(&a, new CountingJob(pair.m_watched, newRuns, newDeleted));
  EXPECT_EQ(m_deleted.load(), 1);
  pair.poke();
  EXPECT_TRUE(eventually([&] { return newRuns.load() == 1; }));
  EXPECT_EQ(m_runs.load(), 1);
}

TEST_F(SocketMultiplexerTest, RegisteringTheSameJobAgainKeepsIt)
{
  DummySocket a;
  Pair pair;
  CountingJob *job = addAndWaitForAPass(a, pair);
  m_multiplexer->addSocket(&a, job);
  EXPECT_EQ(m_deleted.load(), 0);
  pair.poke();
  EXPECT_TRUE(eventually([&] { return m_runs.load() == 2; }));
}

TEST_F(SocketMultiplexerTest, ARemovedSocketIsNoLongerServedAndAnUnknownOneIsIgnored)
{
  DummySocket a;
  DummySocket unknown;
  Pair pair;
  addAndWaitForAPass(a, pair);

  m_multiplexer->removeSocket(&unknown);
  m_multiplexer->removeSocket(&a);
  EXPECT_EQ(m_deleted.load(), 1);
  pair.poke();

  // Another socket shows that later passes happen.
  DummySocket b;
  Pair pairB;
  std::atomic<int> runsB{0};
  std::atomic<int> deletedB{0};
  m_multiplexer->addSocket(&b, new CountingJob(pairB.m_watched, runsB, deletedB));
  pairB.poke();
  EXPECT_TRUE(eventually([&] { return runsB.load() == 1; }));
  EXPECT_EQ(m_runs.load(), 1);
}

TEST_F(SocketMultiplexerTest, AJobThatReturnsNoneIsDroppedAndTheSocketCanComeBack)
{
  DummySocket a;
  Pair pair;
  auto *job = new CountingJob(pair.m_watched, m_runs, m_deleted);
  job->m_next = [] { return nullptr; };
  m_multiplexer->addSocket(&a, job);
  pair.poke();
  EXPECT_TRUE(eventually([&] { return m_deleted.load() == 1; }));
  EXPECT_EQ(m_runs.load(), 1);

  // The service thread went back to waiting; a new registration is served again.
  pair.poke();
  m_multiplexer->addSocket(&a, new CountingJob(pair.m_watched, m_runs, m_deleted));
  EXPECT_TRUE(eventually([&] { return m_runs.load() == 2; }));
}

TEST_F(SocketMultiplexerTest, AJobThatReturnsANewJobIsReplacedByIt)
{
  DummySocket a;
  Pair pair;
  std::atomic<int> nextRuns{0};
  std::atomic<int> nextDeleted{0};
  auto *job = new CountingJob(pair.m_watched, m_runs, m_deleted);
  job->m_next = [&] { return new CountingJob(pair.m_watched, nextRuns, nextDeleted); };
  m_multiplexer->addSocket(&a, job);

  pair.poke();
  EXPECT_TRUE(eventually([&] { return m_deleted.load() == 1; }));
  pair.poke();
  EXPECT_TRUE(eventually([&] { return nextRuns.load() == 1; }));
  EXPECT_EQ(m_runs.load(), 1);

  m_multiplexer.reset();
  EXPECT_EQ(nextDeleted.load(), 1);
}

TEST_F(SocketMultiplexerTest, DestroyingItDuringAPollReturnsPromptlyAndDeletesTheJobs)
{
  DummySocket a;
  DummySocket b;
  Pair pairA;
  Pair pairB;
  addAndWaitForAPass(a, pairA);
  std::atomic<int> runsB{0};
  std::atomic<int> deletedB{0};
  m_multiplexer->addSocket(&b, new CountingJob(pairB.m_watched, runsB, deletedB));

  const double start = Arch::time();
  m_multiplexer.reset();
  EXPECT_LT(Arch::time() - start, 2.0);
  EXPECT_EQ(m_deleted.load(), 1);
  EXPECT_EQ(deletedB.load(), 1);
}

TEST_F(SocketMultiplexerTest, DestroyingAnIdleMultiplexerReturnsPromptly)
{
  const double start = Arch::time();
  m_multiplexer.reset();
  EXPECT_LT(Arch::time() - start, 2.0);
}
