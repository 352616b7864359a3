// The simulated host clock and Core Foundation values behave as the platform's do where the
// driver relies on them.

#include "driver/sys/CoreFoundation.h"
#include "driver/sys/HostClock.h"
#include "standin/audio/CoreFoundationObjects.h"
#include "standin/audio/HostClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <time.h>

namespace {

namespace sys = brimlock::audio::sys;
namespace cf = brimlock::standin::cf;
using brimlock::standin::HostClock;

TEST(SimulatedHostClock, standsStillUntilMovedAndReportsItsTimebase)
{
  HostClock::reset();
  EXPECT_EQ(sys::machAbsoluteTime(), HostClock::kStartTicks);
  EXPECT_EQ(sys::machAbsoluteTime(), HostClock::kStartTicks);
  HostClock::advance(500);
  EXPECT_EQ(sys::machAbsoluteTime(), HostClock::kStartTicks + 500);
  HostClock::set(42);
  EXPECT_EQ(sys::machAbsoluteTime(), 42u);

  struct Case
  {
    std::uint32_t numer, denom;
    std::uint64_t ticksPerSecond;
  };
  for (const Case &c : {Case{125, 3, 24'000'000}, Case{1, 1, 1'000'000'000}, Case{10, 1, 100'000'000}}) {
    HostClock::setTimebase(c.numer, c.denom);
    sys::MachTimebaseInfo info;
    EXPECT_EQ(sys::machTimebaseInfo(info), sys::kKernSuccess);
    EXPECT_EQ(info.numer, c.numer);
    EXPECT_EQ(info.denom, c.denom);
    EXPECT_EQ(HostClock::ticksPerSecond(), c.ticksPerSecond);
  }
  HostClock::reset();
  EXPECT_EQ(HostClock::ticksPerSecond(), 24'000'000u);
  EXPECT_EQ(HostClock::now(), HostClock::kStartTicks);
}

std::int64_t monotonicNs()
{
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// As the real-time IO thread drives it: between the cycles the clock moves on with real time by
// itself, up to the limit the thread sets and never backwards; a set time ahead of it wins; once
// the thread stops, the clock stands where it was.
TEST(SimulatedHostClock, followsRealTimeUpToItsLimitAndStandsStillAfterwards)
{
  HostClock::reset();
  constexpr std::uint64_t kTicksPerMs = 24'000;
  const std::uint64_t origin = HostClock::kStartTicks;
  const std::int64_t startNs = monotonicNs();
  HostClock::follow(origin, startNs, origin + 1000 * kTicksPerMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint64_t later = HostClock::now();
  const std::uint64_t elapsedTicks = static_cast<std::uint64_t>((monotonicNs() - startNs) / 1000) * 24;
  EXPECT_GE(later, origin + 20 * kTicksPerMs);
  EXPECT_LE(later, origin + elapsedTicks);

  std::uint64_t previous = HostClock::now();
  for (int i = 0; i < 10000; ++i) {
    const std::uint64_t now = HostClock::now();
    ASSERT_GE(now, previous);
    previous = now;
  }

  const std::uint64_t limit = HostClock::now() + kTicksPerMs;
  HostClock::limitFollowing(limit);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(HostClock::now(), limit) << "never past the limit";
  HostClock::set(origin + 2000 * kTicksPerMs);
  EXPECT_EQ(HostClock::now(), origin + 2000 * kTicksPerMs);

  HostClock::limitFollowing(origin + 60'000 * kTicksPerMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  HostClock::stopFollowing();
  const std::uint64_t stopped = HostClock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(HostClock::now(), stopped);
  HostClock::advance(500);
  EXPECT_EQ(HostClock::now(), stopped + 500);

  HostClock::follow(origin, monotonicNs(), origin + 60'000 * kTicksPerMs);
  HostClock::reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(HostClock::now(), HostClock::kStartTicks) << "a reset clock stands still";
}

TEST(SimulatedCoreFoundation, anObjectLivesUntilItsLastRelease)
{
  const std::size_t live = cf::liveObjects();
  const sys::CFStringRef text = cf::createString("hello");
  EXPECT_EQ(cf::liveObjects(), live + 1);
  EXPECT_EQ(cf::retainCount(text), 1);
  EXPECT_EQ(sys::cfRetain(text), static_cast<sys::CFTypeRef>(text));
  EXPECT_EQ(cf::retainCount(text), 2);
  sys::cfRelease(text);
  EXPECT_EQ(cf::stringText(text), "hello");
  sys::cfRelease(text);
  EXPECT_EQ(cf::liveObjects(), live);

  const sys::CFUUIDRef uuid = sys::cfUUIDCreateFromUUIDBytes(nullptr, sys::CFUUIDBytes{{1, 2, 3}});
  EXPECT_EQ(cf::liveObjects(), live + 1);
  sys::cfRelease(uuid);
  EXPECT_EQ(cf::liveObjects(), live);
}

TEST(SimulatedCoreFoundation, constantsAreOnePerValueAndNeverFreed)
{
  const std::size_t live = cf::liveObjects();
  const sys::CFStringRef a = sys::cfStringMakeConstant("Tolvane");
  EXPECT_EQ(sys::cfStringMakeConstant("Tolvane"), a);
  EXPECT_NE(sys::cfStringMakeConstant("Tolvane "), a);
  const sys::CFUUIDBytes bytes{{9, 8, 7}};
  EXPECT_EQ(sys::cfUUIDGetConstantUUIDWithBytes(bytes), sys::cfUUIDGetConstantUUIDWithBytes(bytes));
  EXPECT_EQ(cf::liveObjects(), live);
  const long held = cf::retainCount(a);
  sys::cfRetain(a);
  sys::cfRelease(a);
  EXPECT_EQ(cf::retainCount(a), held);
  EXPECT_EQ(cf::stringText(a), "Tolvane");
}

TEST(SimulatedCoreFoundation, equalityComparesValuesOfOneType)
{
  const sys::CFStringRef one = cf::createString("app.tolvane.microphone");
  const sys::CFStringRef same = cf::createString("app.tolvane.microphone");
  const sys::CFStringRef other = cf::createString("app.tolvane.audio-bridge");
  const sys::CFUUIDRef uuid = sys::cfUUIDCreateFromUUIDBytes(nullptr, sys::CFUUIDBytes{{1}});
  const sys::CFUUIDRef sameUuid = sys::cfUUIDGetConstantUUIDWithBytes(sys::CFUUIDBytes{{1}});
  const sys::CFUUIDRef otherUuid = sys::cfUUIDGetConstantUUIDWithBytes(sys::CFUUIDBytes{{2}});
  EXPECT_TRUE(sys::cfEqual(one, same));
  EXPECT_TRUE(sys::cfEqual(one, sys::cfStringMakeConstant("app.tolvane.microphone")));
  EXPECT_FALSE(sys::cfEqual(one, other));
  EXPECT_TRUE(sys::cfEqual(uuid, sameUuid));
  EXPECT_FALSE(sys::cfEqual(uuid, otherUuid));
  EXPECT_FALSE(sys::cfEqual(one, uuid));
  EXPECT_FALSE(cf::isString(uuid));
  EXPECT_FALSE(cf::isString(nullptr));
  EXPECT_THROW(cf::stringText(uuid), std::invalid_argument);
  for (const sys::CFTypeRef made : {static_cast<sys::CFTypeRef>(one), static_cast<sys::CFTypeRef>(same),
                                    static_cast<sys::CFTypeRef>(other), static_cast<sys::CFTypeRef>(uuid)}) {
    sys::cfRelease(made);
  }
}

TEST(SimulatedCoreFoundationDeathTest, releasingNullOrTooOftenIsAFault)
{
  EXPECT_DEATH(sys::cfRelease(nullptr), "CFRelease of null");
  EXPECT_DEATH(
      {
        sys::cfRelease(sys::cfStringMakeConstant("y"));
        sys::cfRelease(sys::cfStringMakeConstant("y"));
      },
      "released object");
  EXPECT_DEATH(sys::cfEqual(nullptr, sys::cfStringMakeConstant("y")), "CFEqual with null");
}

} // namespace
