#include "ThreadTestSupport.h"
#include "runtime/CondVarBase.h"
#include "runtime/Lock.h"
#include "runtime/Mutex.h"
#include "runtime/SimpleEventQueueBuffer.h"
#include "runtime/Stopwatch.h"
#include "runtime/ThreadException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>

namespace {

// A blocking wait that only cancellation ends.
struct BlockingCase
{
  const char *name;
  std::function<void(Thread mainThread)> block;
};

void PrintTo(const BlockingCase &blockingCase, std::ostream *out)
{
  *out << blockingCase.name;
}

const BlockingCase kBlockingCases[] = {
    {"ConditionWait",
     [](Thread) {
       Mutex mutex;
       CondVarBase cond(&mutex);
       Lock lock(&mutex);
       for (;;) {
         cond.wait(-1);
       }
     }},
    {"ConditionWaitWithStopwatch",
     [](Thread) {
       Mutex mutex;
       CondVarBase cond(&mutex);
       Lock lock(&mutex);
       Stopwatch timer;
       for (;;) {
         cond.wait(timer, 3600);
       }
     }},
    {"Sleep", [](Thread) { Arch::sleep(3600); }},
    {"WaitForAnotherThread", [](Thread mainThread) { mainThread.wait(-1); }},
    {"EventQueueBufferWait",
     [](Thread) {
       SimpleEventQueueBuffer buffer;
       for (;;) {
         buffer.waitForEvent(-1);
       }
     }},
};

class Cancellation : public ::testing::TestWithParam<BlockingCase>
{
};

TEST_P(Cancellation, ThreadBlockedInAWaitLeavesPromptly)
{
  const Thread mainThread = Thread::getCurrentThread();
  std::atomic<bool> entered{false};
  std::atomic<bool> sawCancel{false};
  const auto block = GetParam().block;
  Thread thread = startThread([&, block] {
    entered = true;
    try {
      block(mainThread);
    } catch (const ThreadCancelException &) {
      sawCancel = true;
      throw;
    }
  });

  ASSERT_TRUE(eventually([&] { return entered.load(); }));
  // Give the thread time to get into its wait; the result must not depend on it.
  Arch::sleep(0.2);

  const double start = Arch::time();
  thread.cancel();
  ASSERT_TRUE(thread.wait(10));
  EXPECT_LT(Arch::time() - start, 2.0);
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(thread.getResult(), nullptr);
}

TEST_P(Cancellation, RequestedBeforeTheWaitIsSeenAtItsStart)
{
  const Thread mainThread = Thread::getCurrentThread();
  std::atomic<bool> go{false};
  std::atomic<bool> sawCancel{false};
  const auto block = GetParam().block;
  Thread thread = startThread([&, block] {
    // Spin without a cancellation point until the request has been made.
    while (!go) {
    }
    try {
      block(mainThread);
    } catch (const ThreadCancelException &) {
      sawCancel = true;
      throw;
    }
  });

  thread.cancel();
  go = true;
  ASSERT_TRUE(thread.wait(10));
  EXPECT_TRUE(sawCancel);
}

INSTANTIATE_TEST_SUITE_P(BlockingWaits, Cancellation, ::testing::ValuesIn(kBlockingCases),
                         [](const ::testing::TestParamInfo<BlockingCase> &info) { return info.param.name; });

} // namespace
