#pragma once

// Turns a device's blocks of any size, at the device's rate, into 10 ms blocks at 48 kHz, mono or
// interleaved stereo, and follows the device's timing: each block is expected where the previous
// one ended, and a block within 2 ms of that time shifts the clock of what is queued, while one
// further away is a gap. The samples of an unfinished 10 ms block wait in a buffer sized when the
// resampler is made, so nothing here allocates, locks or logs.
//
// Worker thread only; the voice processor's resampler state for the channel layout is its own
// (the pipeline that owns it resets that state). Times are host-clock nanoseconds.

#include "gui/audio/PipelineUnits.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brimlock::audio {

class VoiceProcessor;

class BlockResampler
{
public:
  enum class Channels : std::uint32_t { Mono = 1, Stereo = 2 };
  // Where a block lies against the end of the previous one.
  enum class Timing {
    // The first block since the resampler was cleared or restarted.
    First,
    // Within 2 ms: the clocks of the queued sound follow the device by delta.
    Continuous,
    // Further away: the staged samples are dropped and the block's time starts again.
    Gap
  };
  struct Continuity
  {
    Timing timing = Timing::First;
    std::int64_t delta = 0;
  };
  enum class Format {
    Accepted,
    // Another rate than the previous block's.
    RateChanged,
    // Not a whole multiple of 100 Hz: 10 ms would not be a whole number of samples.
    Unsupported
  };

  // The most samples per channel in 10 ms, at the highest rate a device may have (384 kHz).
  static constexpr std::uint32_t kMaxBlockSamples = 3840;
  // The most floats of one 10 ms block at 48 kHz (stereo).
  static constexpr std::uint32_t kMaxBlockFloats = 2 * pipeline::kBlock;

  // maxFrameCount: the most frames a device block may hold.
  BlockResampler(VoiceProcessor &processor, Channels channels, std::uint32_t maxFrameCount);

  // Takes the block's rate; the rate of the first block stays the expected one.
  Format takeRate(double rate);
  // Checks the block's host time against where the previous block ended and remembers where this
  // one ends.
  Continuity follow(std::uint64_t hostTimeNs, std::uint32_t frameCount, double rate);
  // Stages frameCount frames (samples interleaved when stereo) and resamples every whole 10 ms
  // block: sink(block, captureTime) gets 480 frames at 48 kHz and the block's capture time, and
  // returns false to stop. False when a block could not be resampled, the sink stopped or the
  // frames exceed what the resampler was made for; the pipeline then stops and clears.
  template <typename Sink>
  bool resample(const float *samples, std::uint32_t frameCount, double rate, Sink &&sink);

  // Capture time of the next block to resample; 0 when unknown.
  std::uint64_t blockTime() const { return m_blockTime; }

  // Drops the staged samples only.
  void dropStaged();
  // Drops the staged samples and forgets the timing; keeps the rate.
  void restart();
  // As restart, and forgets the rate as well.
  void clear();

private:
  bool resampleBlock(std::span<const float> input, std::span<float> output);

  VoiceProcessor &m_processor;
  const std::uint32_t m_channels;
  std::vector<float> m_staging;
  std::size_t m_staged = 0;
  std::uint64_t m_blockTime = 0;
  std::uint64_t m_expectedNs = 0;
  double m_lastRate = 0;
};

template <typename Sink>
bool BlockResampler::resample(const float *samples, std::uint32_t frameCount, double rate, Sink &&sink)
{
  const std::size_t floats = static_cast<std::size_t>(frameCount) * m_channels;
  if (floats > m_staging.size() - m_staged) {
    return false;
  }
  std::copy_n(samples, floats, m_staging.begin() + static_cast<std::ptrdiff_t>(m_staged));
  m_staged += floats;
  const std::size_t blockFloats = static_cast<std::size_t>(rate / 100.0) * m_channels;
  if (blockFloats == 0 || blockFloats > kMaxBlockSamples * m_channels) {
    return false;
  }
  std::array<float, kMaxBlockFloats> block;
  const std::span<float> output(block.data(), pipeline::kBlock * m_channels);
  std::size_t used = 0;
  bool ok = true;
  while (m_staged - used >= blockFloats) {
    if (!resampleBlock(std::span<const float>(m_staging.data() + used, blockFloats), output) ||
        !sink(std::span<const float>(output), m_blockTime)) {
      ok = false;
      break;
    }
    used += blockFloats;
    m_blockTime += pipeline::kBlockNs;
  }
  std::copy(m_staging.begin() + static_cast<std::ptrdiff_t>(used),
            m_staging.begin() + static_cast<std::ptrdiff_t>(m_staged), m_staging.begin());
  m_staged -= used;
  return ok;
}

} // namespace brimlock::audio
