#pragma once

// The audio host clock. Every audio time of the GUI program, on every thread, comes from it (or
// from the audio system's host times, converted with the same timebase).

#include <cstdint>

namespace brimlock::audio {

// Host-clock nanoseconds: ticks times the timebase, in extended precision, truncated. The
// timebase is read once, on first use.
std::uint64_t audioNowNs();

} // namespace brimlock::audio
