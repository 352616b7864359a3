#include "runtime/Thread.h"
#include "ThreadTestSupport.h"
#include "runtime/TMethodJob.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(Thread, ExitEndsTheThreadWithItsResult)
{
  static int value = 42;
  Thread thread = startThread([] { Thread::exit(&value); });
  EXPECT_EQ(thread.getResult(), &value);
}

TEST(Thread, ReturningJobEndsWithEmptyResult)
{
  Thread thread = startThread([] {});
  EXPECT_EQ(thread.getResult(), nullptr);
  EXPECT_TRUE(thread.wait(0));
}

struct Target
{
  std::atomic<void *> received{nullptr};
  std::atomic<int> calls{0};
  void work(void *arg)
  {
    received = arg;
    ++calls;
  }
};

TEST(TMethodJob, CallsTheMemberWithItsArgument)
{
  Target target;
  int argument = 0;
  Thread thread(new TMethodJob<Target>(&target, &Target::work, &argument));
  ASSERT_TRUE(thread.wait(10));
  EXPECT_EQ(target.calls.load(), 1);
  EXPECT_EQ(target.received.load(), &argument);
}

TEST(TMethodJob, WithoutObjectDoesNothing)
{
  TMethodJob<Target> job(nullptr, &Target::work);
  EXPECT_NO_THROW(job.run());
}

class CountedJob : public IJob
{
public:
  explicit CountedJob(std::atomic<int> *alive) : m_alive(alive) { ++*m_alive; }
  ~CountedJob() override { --*m_alive; }
  void run() override {}

private:
  std::atomic<int> *m_alive;
};

TEST(Thread, DeletesItsJobWhenItEnds)
{
  std::atomic<int> alive{0};
  Thread thread(new CountedJob(&alive));
  ASSERT_TRUE(thread.wait(10));
  EXPECT_EQ(alive.load(), 0);
}

TEST(Thread, CurrentThreadEqualsItselfAndDiffersFromOthers)
{
  Thread self = Thread::getCurrentThread();
  EXPECT_TRUE(self == Thread::getCurrentThread());
  Thread other = startThread([] {});
  EXPECT_FALSE(self == other);
  other.wait(10);
}

} // namespace
