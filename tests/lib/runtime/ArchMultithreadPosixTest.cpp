#include "ThreadTestSupport.h"
#include "runtime/Arch.h"
#include "runtime/CondVar.h"
#include "runtime/Lock.h"
#include "runtime/Mutex.h"
#include "runtime/ThreadException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

Arch *arch()
{
  return Arch::getInstance();
}

TEST(ArchMultithreadPosix, MainThreadIsFirstAndLaterThreadsGetConsecutiveIds)
{
  Thread self = Thread::getCurrentThread();
  EXPECT_EQ(self.getID(), 1u);

  std::atomic<bool> release{false};
  Thread first = startThread([&] { eventually([&] { return release.load(); }); });
  Thread second = startThread([&] { eventually([&] { return release.load(); }); });
  IArchMultithread::ThreadID foreignID = 0;
  std::thread foreign([&] { foreignID = Thread::getCurrentThread().getID(); });
  foreign.join();

  EXPECT_EQ(second.getID(), first.getID() + 1);
  EXPECT_EQ(foreignID, second.getID() + 1);
  release = true;
  EXPECT_TRUE(first.wait(10));
  EXPECT_TRUE(second.wait(10));
}

// The system hands the handle of an ended thread to later threads; an old record must never be
// taken for a new thread, or the new thread would miss its own cancellation.
TEST(ArchMultithreadPosix, NewThreadsNeverTakeTheRecordOfAnEndedThread)
{
  std::vector<Thread> ended;
  for (int i = 0; i < 20; ++i) {
    std::thread foreign([&] { ended.push_back(Thread::getCurrentThread()); });
    foreign.join();
    ended.push_back(startThread([] {}));
    ASSERT_TRUE(ended.back().wait(10));
  }

  for (int i = 0; i < 5; ++i) {
    std::thread foreign([] { EXPECT_FALSE(arch()->isExitedThread(Thread::getCurrentThread().getNative())); });
    foreign.join();

    Thread blocked = startThread([] {
      for (;;) {
        Arch::sleep(0.01);
      }
    });
    blocked.cancel();
    ASSERT_TRUE(blocked.wait(10));
  }
}

TEST(ArchMultithreadPosix, ThreadNotStartedByTheLayerIsExitedOnceItEnds)
{
  std::unique_ptr<Thread> handle;
  std::thread foreign([&] { handle = std::make_unique<Thread>(Thread::getCurrentThread()); });
  foreign.join();
  EXPECT_TRUE(handle->wait(10));
}

TEST(ArchMultithreadPosix, WaitOnOwnThreadReturnsFalseAtOnce)
{
  Thread self = Thread::getCurrentThread();
  const double start = Arch::time();
  EXPECT_FALSE(self.wait(-1));
  EXPECT_FALSE(self.wait(5));
  EXPECT_EQ(self.getResult(), nullptr);
  EXPECT_LT(Arch::time() - start, 2.0);
}

TEST(ArchMultithreadPosix, WaitWithZeroTimeoutOnlyTests)
{
  std::atomic<bool> release{false};
  Thread running = startThread([&] { eventually([&] { return release.load(); }); });
  EXPECT_FALSE(running.wait(0));
  EXPECT_FALSE(arch()->isExitedThread(running.getNative()));
  release = true;
  ASSERT_TRUE(running.wait(10));
  EXPECT_TRUE(running.wait(0));
}

TEST(ArchMultithreadPosix, WaitWithTimeoutGivesUpOnARunningThread)
{
  std::atomic<bool> release{false};
  Thread running = startThread([&] { eventually([&] { return release.load(); }, 30); });
  const double start = Arch::time();
  EXPECT_FALSE(running.wait(0.2));
  EXPECT_GE(Arch::time() - start, 0.19);
  release = true;
  EXPECT_TRUE(running.wait(10));
}

TEST(ArchMultithreadPosix, CondVarWaitWithNegativeTimeoutLastsOneSlice)
{
  Mutex mutex;
  CondVarBase cond(&mutex);
  Lock lock(&mutex);
  const double start = Arch::time();
  EXPECT_FALSE(cond.wait(-1));
  const double elapsed = Arch::time() - start;
  EXPECT_GE(elapsed, 0.09);
  EXPECT_LT(elapsed, 2.0);
}

TEST(ArchMultithreadPosix, CondVarWaiterSeesStateChangedByAnotherThread)
{
  Mutex mutex;
  CondVar<bool> ready(&mutex, false);
  Thread signaller = startThread([&] {
    Lock lock(&ready);
    ready = true;
    ready.broadcast();
  });
  {
    Lock lock(&ready);
    const double deadline = Arch::time() + 10;
    while (!ready && Arch::time() < deadline) {
      ready.wait(-1);
    }
    EXPECT_TRUE(ready);
  }
  EXPECT_TRUE(signaller.wait(10));
}

TEST(ArchMultithreadPosix, SecondCancelIsIgnoredOnceCancellationWasDelivered)
{
  std::atomic<int> stage{0};
  std::atomic<bool> throwAfterSecondCancel{true};
  Thread thread = startThread([&] {
    try {
      for (;;) {
        Thread::testCancel();
        Arch::sleep(0.01);
      }
    } catch (const ThreadCancelException &) {
      stage = 1;
    }
    eventually([&] { return stage.load() == 2; });
    try {
      Thread::testCancel();
      Arch::sleep(0.02);
      throwAfterSecondCancel = false;
    } catch (const ThreadCancelException &) {
    }
  });

  thread.cancel();
  ASSERT_TRUE(eventually([&] { return stage.load() == 1; }));
  thread.cancel();
  stage = 2;
  ASSERT_TRUE(thread.wait(10));
  EXPECT_FALSE(throwAfterSecondCancel);
}

TEST(ArchMultithreadPosix, CancelOfAnExitedThreadDoesNothing)
{
  Thread thread = startThread([] {});
  ASSERT_TRUE(thread.wait(10));
  thread.cancel();
  EXPECT_TRUE(arch()->isExitedThread(thread.getNative()));
}

TEST(ArchMultithreadPosix, CopiesShareTheRecordAndOutliveTheThread)
{
  static int value = 7;
  Thread copy = Thread::getCurrentThread();
  {
    Thread original = startThread([] { Thread::exit(&value); });
    copy = original;
    EXPECT_TRUE(copy == original);
    Thread another(original);
    EXPECT_EQ(another.getID(), original.getID());
  }
  EXPECT_EQ(copy.getResult(), &value);
  copy = copy;
  EXPECT_TRUE(copy.wait(0));
}

TEST(ArchMultithreadPosix, NetworkDataIsKeptPerThread)
{
  int mine = 0;
  int theirs = 0;
  arch()->setNetworkDataForCurrentThread(&mine);
  Thread self = Thread::getCurrentThread();
  EXPECT_EQ(arch()->getNetworkDataForThread(self.getNative()), &mine);

  std::atomic<bool> release{false};
  Thread other = startThread([&] { eventually([&] { return release.load(); }); });
  EXPECT_EQ(arch()->getNetworkDataForThread(other.getNative()), nullptr);
  arch()->setNetworkDataForThread(other.getNative(), &theirs);
  EXPECT_EQ(arch()->getNetworkDataForThread(other.getNative()), &theirs);
  EXPECT_EQ(arch()->getNetworkDataForThread(self.getNative()), &mine);
  release = true;
  other.wait(10);
  arch()->setNetworkDataForCurrentThread(nullptr);
}

} // namespace
