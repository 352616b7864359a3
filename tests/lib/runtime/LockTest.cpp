#include "runtime/Lock.h"
#include "ThreadTestSupport.h"
#include "runtime/CondVar.h"
#include "runtime/Mutex.h"
#include "runtime/Stopwatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(Lock, ExcludesOtherThreads)
{
  Mutex mutex;
  long counter = 0;
  std::vector<Thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.push_back(startThread([&] {
      for (int i = 0; i < 20000; ++i) {
        Lock lock(&mutex);
        const long seen = counter;
        counter = seen + 1;
      }
    }));
  }
  for (Thread &thread : threads) {
    ASSERT_TRUE(thread.wait(60));
  }
  EXPECT_EQ(counter, 4 * 20000);
}

TEST(Mutex, CopyIsIndependent)
{
  Mutex original;
  Mutex copy(original);
  original.lock();
  // Would block for ever if the copy shared the original's mutex.
  copy.lock();
  copy.unlock();
  original.unlock();
  EXPECT_NE(original.getNative(), copy.getNative());

  Mutex assigned;
  const ArchMutex before = assigned.getNative();
  assigned = original;
  EXPECT_EQ(assigned.getNative(), before);
}

TEST(CondVar, LockFromConditionTakesItsMutex)
{
  Mutex mutex;
  CondVar<int> value(&mutex, 1);
  EXPECT_EQ(value.getMutex(), &mutex);
  bool sawLastValue = false;
  std::unique_ptr<Thread> other;
  {
    Lock lock(&value);
    value = 2;
    other = std::make_unique<Thread>(startThread([&] {
      Lock otherLock(&mutex);
      sawLastValue = (value == 3);
    }));
    // Blocked on the mutex that the condition's lock holds.
    EXPECT_FALSE(other->wait(0.2));
    value = 3;
  }
  ASSERT_TRUE(other->wait(10));
  EXPECT_TRUE(sawLastValue);
}

TEST(CondVar, StopwatchWaitGivesUpAfterTheTimeout)
{
  Mutex mutex;
  CondVarBase cond(&mutex);
  Lock lock(&mutex);
  Stopwatch timer;
  EXPECT_FALSE(cond.wait(timer, 0.3));
  const double elapsed = timer.getTime();
  EXPECT_GE(elapsed, 0.3);
  EXPECT_LT(elapsed, 5.0);
}

TEST(CondVar, StopwatchWaitWithNegativeTimeoutReturnsAtOnce)
{
  Mutex mutex;
  CondVarBase cond(&mutex);
  Lock lock(&mutex);
  Stopwatch timer;
  EXPECT_FALSE(cond.wait(timer, -1));
  EXPECT_LT(timer.getTime(), 0.09);
}

TEST(CondVar, StopwatchWaitReturnsTrueWhenWoken)
{
  Mutex mutex;
  CondVar<bool> waiting(&mutex, false);
  bool woken = false;
  Thread waiter = startThread([&] {
    Lock lock(&waiting);
    waiting = true;
    Stopwatch timer;
    // Wakes until the signal arrives; a long timeout made of many 0.1 s slices.
    woken = waiting.wait(timer, 30);
  });
  ASSERT_TRUE(eventually([&] {
    Lock lock(&waiting);
    return bool(waiting);
  }));
  {
    // The waiter holds the mutex from setting the flag until it waits, so it waits now.
    Lock lock(&waiting);
    waiting.broadcast();
  }
  ASSERT_TRUE(waiter.wait(10));
  EXPECT_TRUE(woken);
}

} // namespace
