#pragma once

// The simulated host clock behind mach_absolute_time, driven by tests.
//
// It stands still until a test moves it, so that everything timed by it (the driver's timeline,
// its quarter-second silence) can be tested to the tick. Thread-safe.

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
  static std::uint64_t now();
  static void set(std::uint64_t ticks);
  static void advance(std::uint64_t ticks);
  // Ticks in one second under the current timebase, rounded down.
  static std::uint64_t ticksPerSecond();
};

} // namespace brimlock::standin
