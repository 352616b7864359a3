#pragma once

// The units and small sums the audio worker's pipelines share (gui/audio/AudioPipelines.h).
// Times are audioNowNs nanoseconds; media timestamps are 32-bit counts of 48 kHz frames.

#include <cmath>
#include <cstdint>

namespace brimlock::audio::pipeline {

inline constexpr std::uint64_t kMs = 1'000'000;
inline constexpr std::uint64_t kSecond = 1'000'000'000;
// A block is 10 ms, a voice frame 20 ms, at 48 kHz.
inline constexpr std::uint32_t kBlock = 480;
inline constexpr std::uint32_t kFrame = 960;
inline constexpr std::uint64_t kBlockNs = 10 * kMs;
// Reference packets: 240 stereo frames, 5 ms.
inline constexpr std::uint32_t kRefPacketFrames = 240;
inline constexpr std::uint32_t kRefPacketFloats = kRefPacketFrames * 2;
inline constexpr int kRefPacketBytes = kRefPacketFloats * 2;
// How far a device's timing may stray from the count of its samples before the sound queued
// from it no longer lines up.
inline constexpr std::uint64_t kContinuityTolerance = 2 * kMs;
// Times beyond this are taken for broken clocks: the sums on them could overflow.
inline constexpr std::uint64_t kLate = 1'000'000'000'000'000'000ull;

inline bool finite(float x)
{
  return std::isfinite(x);
}

inline bool wholeHundreds(double rate)
{
  return std::fmod(rate, 100.0) == 0.0;
}

inline std::int64_t signedDelta(std::uint64_t a, std::uint64_t b)
{
  return static_cast<std::int64_t>(a - b);
}

inline std::uint64_t magnitude(std::int64_t x)
{
  return x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
}

// Moves a known time by the drift of the device that clocks it, never to zero or before.
inline void shiftTime(std::uint64_t &time, std::int64_t delta)
{
  if (time != 0 && static_cast<std::int64_t>(time) + delta > 0) {
    time += static_cast<std::uint64_t>(delta);
  }
}

} // namespace brimlock::audio::pipeline
