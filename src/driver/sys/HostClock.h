#pragma once

// The host clock the audio server, its plug-ins and the programs share: the GUI's audio layer
// times its callbacks by the same clock.
//
// The driver reaches the operating system only through this folder: one function per system
// call it makes, with the call's meaning and result codes kept. Reading the clock is the only
// system call the driver makes on a real-time thread.

#include <cstdint>

namespace brimlock::audio::sys {

// The ratio that turns host clock ticks into nanoseconds: ns = ticks * numer / denom.
struct MachTimebaseInfo
{
  std::uint32_t numer = 0;
  std::uint32_t denom = 0;
};

inline constexpr int kKernSuccess = 0;

// mach_absolute_time: the host clock in ticks, monotonic, never 0 after start-up.
std::uint64_t machAbsoluteTime();
// mach_timebase_info; kKernSuccess on success.
int machTimebaseInfo(MachTimebaseInfo &info);

} // namespace brimlock::audio::sys
