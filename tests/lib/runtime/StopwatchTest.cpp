#include "runtime/Stopwatch.h"
#include "runtime/Arch.h"
#include "support/ArchTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(Stopwatch, RunsFromConstruction)
{
  Stopwatch watch;
  EXPECT_FALSE(watch.isStopped());
  Arch::sleep(0.03);
  EXPECT_GE(watch.getTime(), 0.029);
}

TEST(Stopwatch, TriggeredReadsZeroUntilFirstReadingThenCounts)
{
  Stopwatch watch(true);
  EXPECT_TRUE(watch.isStopped());
  Arch::sleep(0.03);
  const Stopwatch &constView = watch;
  EXPECT_EQ(constView.getTime(), 0.0);
  EXPECT_TRUE(watch.isStopped());

  EXPECT_EQ(watch.getTime(), 0.0);
  EXPECT_FALSE(watch.isStopped());
  Arch::sleep(0.03);
  const double second = watch.getTime();
  EXPECT_GE(second, 0.029);
  EXPECT_LT(second, 5.0);
}

TEST(Stopwatch, StopKeepsElapsedTimeAndStartResumesFromIt)
{
  Stopwatch watch;
  Arch::sleep(0.03);
  watch.stop();
  const double held = watch.getTime();
  EXPECT_GE(held, 0.029);
  Arch::sleep(0.03);
  EXPECT_EQ(watch.getTime(), held);

  watch.start();
  Arch::sleep(0.03);
  EXPECT_GE(watch.getTime(), held + 0.029);
}

TEST(Stopwatch, ResetReturnsElapsedAndRestarts)
{
  Stopwatch running;
  Arch::sleep(0.03);
  EXPECT_GE(running.reset(), 0.029);
  const double afterReset = Arch::time();
  const double restarted = running.getTime();
  EXPECT_LE(restarted, Arch::time() - afterReset + 0.001);
  EXPECT_FALSE(running.isStopped());

  Stopwatch stopped;
  Arch::sleep(0.03);
  stopped.stop();
  EXPECT_GE(stopped.reset(), 0.029);
  EXPECT_TRUE(stopped.isStopped());
  EXPECT_EQ(stopped.getTime(), 0.0);
}

TEST(Stopwatch, SetTriggerHoldsTimeUntilNextReading)
{
  const double before = Arch::time();
  Stopwatch watch;
  Arch::sleep(0.03);
  watch.setTrigger();
  const double limit = Arch::time() - before;
  EXPECT_TRUE(watch.isStopped());
  Arch::sleep(0.03);

  const double held = watch.getTime();
  EXPECT_GE(held, 0.029);
  EXPECT_LE(held, limit);
  EXPECT_FALSE(watch.isStopped());
  Arch::sleep(0.03);
  EXPECT_GE(watch.getTime(), held + 0.029);
}

} // namespace
