#pragma once

// The simulated host clock behind mach_absolute_time, driven by tests.
//
// It stands still until a test moves it, so that everything timed by it (the driver's timeline,
// its quarter-second silence) can be tested to the tick. The real-time IO thread
// (standin/audio/AudioIOThread.h) lets it follow real time instead, up to a limit it moves on
// cycle by cycle: reading it then costs a read of CLOCK_MONOTONIC, and nothing has to wake to
// move it. It never runs backwards. Thread-safe.

#include <cstdint>

namespace brimlock::standin {

class HostClock
{
public:
  // A machine that has been up for a while: the clock is never 0.
  static constexpr std::uint64_t kStartTicks = 1'000'000'000;

  // Back to kStartTicks with a 24 MHz tick (timebase 125/3), as on current Macs.
  static void reset();
  // The ratio turning ticks into nanoseconds: ns = ticks * numer / denom.
  static void setTimebase(std::uint32_t numer, std::uint32_t denom);
  // The later of the set time and, while it follows real time, the followed time.
  static std::uint64_t now();
  static void set(std::uint64_t ticks);
  static void advance(std::uint64_t ticks);
  // From now on the clock also follows CLOCK_MONOTONIC, reading ticks at monotonicNs, in whole
  // microseconds, never past limit. reset() ends it.
  static void follow(std::uint64_t ticks, std::int64_t monotonicNs, std::uint64_t limit);
  // The followed time goes no further than limit (only ever raised while following).
  static void limitFollowing(std::uint64_t limit);
  // Stands still at the time it shows now, as before follow.
  static void stopFollowing();
  // Ticks in one second under the current timebase, rounded down.
  static std::uint64_t ticksPerSecond();
};

} // namespace brimlock::standin
