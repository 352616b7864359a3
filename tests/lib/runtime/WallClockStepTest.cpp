// A step of the wall clock (an administrator or time service setting the time) must not
// change how long the core's waits last. This program replaces the system's wall-clock
// readings so that a test can move the wall clock an hour ahead of the true time.

#include "ThreadTestSupport.h"
#include "runtime/CondVarBase.h"
#include "runtime/Lock.h"
#include "runtime/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
std::atomic<long> g_wallClockOffset{0};
}

extern "C" int clock_gettime(clockid_t clock, struct timespec *tp) noexcept
{
  const int result = static_cast<int>(syscall(SYS_clock_gettime, clock, tp));
  if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
    tp->tv_sec += g_wallClockOffset;
  }
  return result;
}

extern "C" int gettimeofday(struct timeval *tv, void *) noexcept
{
  timespec now{};
  const int result = clock_gettime(CLOCK_REALTIME, &now);
  tv->tv_sec = now.tv_sec;
  tv->tv_usec = now.tv_nsec / 1000;
  return result;
}

namespace {

class WallClockStep : public ::testing::Test
{
protected:
  void SetUp() override { g_wallClockOffset = 3600; }
  void TearDown() override { g_wallClockOffset = 0; }
};

TEST_F(WallClockStep, ReplacementIsInEffect)
{
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  g_wallClockOffset = 0;
  timespec trueWall{};
  clock_gettime(CLOCK_REALTIME, &trueWall);
  EXPECT_GE(wall.tv_sec - trueWall.tv_sec, 3590);
}

TEST_F(WallClockStep, DoesNotStretchAConditionWaitSlice)
{
  std::atomic<bool> returned{false};
  Thread waiter = startThread([&] {
    Mutex mutex;
    CondVarBase cond(&mutex);
    Lock lock(&mutex);
    cond.wait(-1);
    cond.wait(0.05);
    returned = true;
  });
  // Stuck for an hour if the deadline were taken from the wall clock.
  EXPECT_TRUE(waiter.wait(10));
  EXPECT_TRUE(returned);
}

TEST_F(WallClockStep, DoesNotMoveTheCoreClockOrSleeps)
{
  g_wallClockOffset = 0;
  const double before = Arch::time();
  g_wallClockOffset = 3600;
  const double after = Arch::time();
  EXPECT_LT(after - before, 1.0);

  const double start = Arch::time();
  Arch::sleep(0.05);
  EXPECT_LT(Arch::time() - start, 2.0);
}

} // namespace
