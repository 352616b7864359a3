#include "runtime/Arch.h"
#include "ThreadTestSupport.h"
#include "runtime/ThreadException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

TEST(Arch, IsTheProcessInstance)
{
  ASSERT_NE(Arch::getInstance(), nullptr);
  EXPECT_EQ(ArchMultithreadPosix::getInstance(), Arch::getInstance());
}

TEST(Arch, TimeNeverGoesBackwards)
{
  double previous = Arch::time();
  for (int i = 0; i < 100000; ++i) {
    const double now = Arch::time();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(Arch, SleepLastsAtLeastTheWholeMilliseconds)
{
  const double start = Arch::time();
  Arch::sleep(0.05);
  EXPECT_GE(Arch::time() - start, 0.049);
}

// Durations that return without sleeping, and one that sleeps: each is still a
// cancellation point.
const double kSleepDurations[] = {0.0004, -1.0, 0.0, 0.5};

class ArchSleep : public ::testing::TestWithParam<double>
{
};

TEST_P(ArchSleep, ThrowsInACancelledThread)
{
  std::atomic<bool> go{false};
  std::atomic<bool> sawCancel{false};
  const double duration = GetParam();
  Thread thread = startThread([&] {
    while (!go) {
    }
    try {
      Arch::sleep(duration);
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

INSTANTIATE_TEST_SUITE_P(Durations, ArchSleep, ::testing::ValuesIn(kSleepDurations));

TEST(Arch, SleepsBelowOneMillisecondReturnAtOnce)
{
  const double start = Arch::time();
  for (int i = 0; i < 100; ++i) {
    Arch::sleep(0.0004);
    Arch::sleep(-1);
  }
  EXPECT_LT(Arch::time() - start, 0.5);
}

TEST(Arch, ErrorToStringGivesTheSystemText)
{
  EXPECT_EQ(errorToString(ENOENT), std::string(std::strerror(ENOENT)));
  EXPECT_EQ(errorToString(EPIPE), std::string(std::strerror(EPIPE)));
  EXPECT_FALSE(errorToString(987654).empty());
}

TEST(Arch, WriteToAClosedPipeFailsInsteadOfEndingTheProcess)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // A thread the layer never saw, whose signal mask blocks nothing.
  int error = 0;
  std::thread writer([&] {
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    const char byte = 0;
    if (write(fds[1], &byte, 1) < 0) {
      error = errno;
    }
  });
  writer.join();
  close(fds[1]);
  EXPECT_EQ(error, EPIPE);
}

} // namespace
