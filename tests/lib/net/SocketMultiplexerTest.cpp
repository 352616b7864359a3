#include "net/SocketMultiplexer.h"
#include "NetTestSupport.h"

#include "net/ISocket.h"
#include "net/ISocketMultiplexerJob.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkBSD.h"
#include "runtime/Log.h"
#include "support/ArchTestEnvironment.h"
#include "support/LogTestEnvironment.h"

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

  // Everything a job touches outlives the multiplexer, which is destroyed first.
  std::atomic<int> m_runs{0};
  std::atomic<int> m_deleted{0};
  std::atomic<int> m_runsB{0};
  std::atomic<int> m_deletedB{0};
  DummySocket m_a;
  DummySocket m_b;
  Pair m_pairA;
  Pair m_pairB;
  std::unique_ptr<SocketMultiplexer> m_multiplexer = std::make_unique<SocketMultiplexer>();
};

} // namespace

TEST_F(SocketMultiplexerTest, AddingReplacingAndRemovingWhileThePollBlocksReturnPromptly)
{
  addAndWaitForAPass(m_a, m_pairA);

  double start = Arch::time();
  m_multiplexer->addSocket(&m_b, new CountingJob(m_pairB.m_watched, m_runsB, m_deletedB));
  EXPECT_LT(Arch::time() - start, 2.0);

  start = Arch::time();
  m_multiplexer->addSocket(&m_b, new CountingJob(m_pairB.m_watched, m_runsB, m_deletedB));
  EXPECT_LT(Arch::time() - start, 2.0);
  EXPECT_EQ(m_deletedB.load(), 1);

  start = Arch::time();
  m_multiplexer->removeSocket(&m_b);
  EXPECT_LT(Arch::time() - start, 2.0);
  EXPECT_EQ(m_deletedB.load(), 2);
}

TEST_F(SocketMultiplexerTest, TheFirstSocketWakesTheIdleServiceThread)
{
  m_multiplexer->addSocket(&m_a, new CountingJob(m_pairA.m_watched, m_runs, m_deleted));
  m_pairA.poke();
  EXPECT_TRUE(eventually([&] { return m_runs.load() == 1; }));
}

TEST_F(SocketMultiplexerTest, AReplacedJobIsDeletedAndTheNewOneServesFromTheNextPass)
{
  addAndWaitForAPass(m_a, m_pairA);

  m_multiplexer->addSocket(&m_a, new CountingJob(m_pairA.m_watched, m_runsB, m_deletedB));
  EXPECT_EQ(m_deleted.load(), 1);
  m_pairA.poke();
  EXPECT_TRUE(eventually([&] { return m_runsB.load() == 1; }));
  EXPECT_EQ(m_runs.load(), 1);
}

// A listening socket hands its own job and the accepted connection's to the multiplexer at once.
TEST_F(SocketMultiplexerTest, TwoSocketsRegisteredInOneHandOffAreBothServed)
{
  addAndWaitForAPass(m_a, m_pairA);

  std::atomic<int> runsA{0};
  std::atomic<int> deletedA{0};
  m_multiplexer->addSockets(&m_a, new CountingJob(m_pairA.m_watched, runsA, deletedA), &m_b,
                            new CountingJob(m_pairB.m_watched, m_runsB, m_deletedB));
  EXPECT_EQ(m_deleted.load(), 1);
  m_pairA.poke();
  m_pairB.poke();
  EXPECT_TRUE(eventually([&] { return runsA.load() == 1 && m_runsB.load() == 1; }));
  EXPECT_EQ(m_runs.load(), 1);
  m_multiplexer.reset();
  EXPECT_EQ(deletedA.load(), 1);
  EXPECT_EQ(m_deletedB.load(), 1);
}

TEST_F(SocketMultiplexerTest, RegisteringTheSameJobAgainKeepsIt)
{
  CountingJob *job = addAndWaitForAPass(m_a, m_pairA);
  m_multiplexer->addSocket(&m_a, job);
  EXPECT_EQ(m_deleted.load(), 0);
  m_pairA.poke();
  EXPECT_TRUE(eventually([&] { return m_runs.load() == 2; }));
}

TEST_F(SocketMultiplexerTest, ARemovedSocketIsNoLongerServedAndAnUnknownOneIsIgnored)
{
  DummySocket unknown;
  addAndWaitForAPass(m_a, m_pairA);

  m_multiplexer->removeSocket(&unknown);
  m_multiplexer->removeSocket(&m_a);
  EXPECT_EQ(m_deleted.load(), 1);
  m_pairA.poke();

  // Another socket shows that later passes happen.
  m_multiplexer->addSocket(&m_b, new CountingJob(m_pairB.m_watched, m_runsB, m_deletedB));
  m_pairB.poke();
  EXPECT_TRUE(eventually([&] { return m_runsB.load() == 1; }));
  EXPECT_EQ(m_runs.load(), 1);
}

TEST_F(SocketMultiplexerTest, AJobThatReturnsNoneIsDroppedAndTheSocketCanComeBack)
{
  auto *job = new CountingJob(m_pairA.m_watched, m_runs, m_deleted);
  job->m_next = [] { return nullptr; };
  m_multiplexer->addSocket(&m_a, job);
  m_pairA.poke();
  EXPECT_TRUE(eventually([&] { return m_deleted.load() == 1; }));
  EXPECT_EQ(m_runs.load(), 1);

  // The service thread went back to waiting; a new registration is served again.
  m_pairA.poke();
  m_multiplexer->addSocket(&m_a, new CountingJob(m_pairA.m_watched, m_runs, m_deleted));
  EXPECT_TRUE(eventually([&] { return m_runs.load() == 2; }));
}

TEST_F(SocketMultiplexerTest, AJobThatReturnsANewJobIsReplacedByIt)
{
  auto *job = new CountingJob(m_pairA.m_watched, m_runs, m_deleted);
  job->m_next = [&] { return new CountingJob(m_pairA.m_watched, m_runsB, m_deletedB); };
  m_multiplexer->addSocket(&m_a, job);

  m_pairA.poke();
  EXPECT_TRUE(eventually([&] { return m_deleted.load() == 1; }));
  m_pairA.poke();
  EXPECT_TRUE(eventually([&] { return m_runsB.load() == 1; }));
  EXPECT_EQ(m_runs.load(), 1);

  m_multiplexer.reset();
  EXPECT_EQ(m_deletedB.load(), 1);
}

TEST_F(SocketMultiplexerTest, DestroyingItDuringAPollReturnsPromptlyAndDeletesTheJobs)
{
  addAndWaitForAPass(m_a, m_pairA);
  m_multiplexer->addSocket(&m_b, new CountingJob(m_pairB.m_watched, m_runsB, m_deletedB));

  const double start = Arch::time();
  m_multiplexer.reset();
  EXPECT_LT(Arch::time() - start, 2.0);
  EXPECT_EQ(m_deleted.load(), 1);
  EXPECT_EQ(m_deletedB.load(), 1);
}

TEST_F(SocketMultiplexerTest, DestroyingAnIdleMultiplexerReturnsPromptly)
{
  const double start = Arch::time();
  m_multiplexer.reset();
  EXPECT_LT(Arch::time() - start, 2.0);
}
