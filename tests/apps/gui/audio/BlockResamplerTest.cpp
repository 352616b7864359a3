// The block resampler the source and reference pipelines share: device blocks of any size come
// out as the same 10 ms blocks at 48 kHz as one long block would, each with its capture time; the
// device's drift moves that time, a gap restarts it, and a rate change or a rate without whole
// 10 ms blocks is refused.

#include "gui/audio/BlockResampler.h"
#include "gui/audio/VoiceProcessor.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using brimlock::audio::BlockResampler;
using brimlock::audio::VoiceProcessor;
using Channels = BlockResampler::Channels;
using Timing = BlockResampler::Timing;
using Format = BlockResampler::Format;
using namespace voice_signals;

constexpr std::uint64_t kStart = 5'000'000'000;
constexpr std::uint64_t kMs = 1'000'000;

// What the sink was given.
struct Output
{
  std::vector<float> samples;
  std::vector<std::uint64_t> blockTimes;
};

std::vector<float> interleaved(const std::vector<float> &left, const std::vector<float> &right)
{
  std::vector<float> both;
  for (std::size_t i = 0; i < left.size(); ++i) {
    both.push_back(left[i]);
    both.push_back(right[i]);
  }
  return both;
}

// Pushes `frames` device frames (interleaved when stereo) in blocks of the given sizes, in turn,
// each at the host time its first frame has when the device keeps time.
Output pushInBlocks(BlockResampler &resampler, const std::vector<float> &samples, std::uint32_t channels,
                    double rate, const std::vector<std::uint32_t> &sizes)
{
  Output output;
  const auto sink = [&output](std::span<const float> block, std::uint64_t blockTime) {
    output.samples.insert(output.samples.end(), block.begin(), block.end());
    output.blockTimes.push_back(blockTime);
    return true;
  };
  const std::size_t frames = samples.size() / channels;
  std::size_t at = 0;
  for (std::size_t i = 0; at < frames; ++i) {
    const auto count =
        static_cast<std::uint32_t>(std::min<std::size_t>(sizes[i % sizes.size()], frames - at));
    const auto host = kStart + static_cast<std::uint64_t>(static_cast<double>(at) * 1e9 / rate);
    EXPECT_EQ(resampler.takeRate(rate), Format::Accepted);
    EXPECT_NE(resampler.follow(host, count, rate).timing, Timing::Gap) << "block " << i;
    EXPECT_TRUE(resampler.resample(samples.data() + at * channels, count, rate, sink)) << "block " << i;
    at += count;
  }
  return output;
}

struct Layout
{
  const char *name;
  Channels channels;
  double rate;
};

class BlockResamplerContinuity : public testing::TestWithParam<Layout>
{
};

TEST_P(BlockResamplerContinuity, BlocksOfOddSizesGiveWhatOneBlockGives)
{
  const Layout layout = GetParam();
  const auto channels = static_cast<std::uint32_t>(layout.channels);
  const auto frames = static_cast<std::size_t>(layout.rate / 100.0) * 30 + 17;
  const std::vector<float> left = sine(frames, layout.rate, 440.0, 0.5);
  const std::vector<float> samples =
      layout.channels == Channels::Mono ? left : interleaved(left, sine(frames, layout.rate, 1000.0, 0.3));

  VoiceProcessor wholeProcessor;
  BlockResampler whole(wholeProcessor, layout.channels, static_cast<std::uint32_t>(frames));
  const Output once =
      pushInBlocks(whole, samples, channels, layout.rate, {static_cast<std::uint32_t>(frames)});

  VoiceProcessor splitProcessor;
  BlockResampler split(splitProcessor, layout.channels, 480);
  const Output inBlocks = pushInBlocks(split, samples, channels, layout.rate, {97, 1, 479, 313, 480, 7, 211});

  ASSERT_EQ(once.samples.size(), 30u * 480u * channels);
  ASSERT_EQ(inBlocks.samples.size(), once.samples.size());
  for (std::size_t i = 0; i < once.samples.size(); ++i) {
    ASSERT_NEAR(inBlocks.samples[i], once.samples[i], 1e-6) << "sample " << i;
  }
  // The blocks lie 10 ms apart from the first frame's time, give or take the rounding of the
  // device blocks' times to whole nanoseconds.
  ASSERT_EQ(inBlocks.blockTimes.size(), 30u);
  for (std::size_t b = 0; b < inBlocks.blockTimes.size(); ++b) {
    EXPECT_NEAR(static_cast<double>(inBlocks.blockTimes[b]), static_cast<double>(kStart + b * 10 * kMs),
                1000.0)
        << "block " << b;
  }
  // And the sine is still there: not a click or a dropped sample at the seams.
  EXPECT_GT(*std::max_element(inBlocks.samples.begin(), inBlocks.samples.end()), 0.45f);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BlockResamplerContinuity,
                         testing::Values(Layout{"mono44100", Channels::Mono, 44100.0},
                                         Layout{"mono16000", Channels::Mono, 16000.0},
                                         Layout{"stereo44100", Channels::Stereo, 44100.0},
                                         Layout{"stereo96000", Channels::Stereo, 96000.0}),
                         [](const testing::TestParamInfo<Layout> &info) {
                           return std::string(info.param.name);
                         });

// Each case: how far the second device block is from where the first ended, what the resampler
// makes of it, and the capture time of the first 10 ms block that follows.
struct TimingCase
{
  const char *name;
  std::int64_t offsetNs;
  Timing timing;
  std::uint64_t firstBlockTime;
};

class BlockResamplerTiming : public testing::TestWithParam<TimingCase>
{
};

TEST_P(BlockResamplerTiming, DriftMovesTheClockAndAGapRestartsIt)
{
  const TimingCase c = GetParam();
  VoiceProcessor processor;
  BlockResampler resampler(processor, Channels::Mono, 4096);
  Output output;
  const auto sink = [&output](std::span<const float> block, std::uint64_t blockTime) {
    output.samples.insert(output.samples.end(), block.begin(), block.end());
    output.blockTimes.push_back(blockTime);
    return true;
  };
  // 5 ms staged, then 10 ms more: with the timing kept, the first block holds 5 ms of each.
  const std::vector<float> samples = sine(240 + 480, 48000.0, 440.0, 0.5);
  EXPECT_EQ(resampler.follow(kStart, 240, 48000.0).timing, Timing::First);
  ASSERT_TRUE(resampler.resample(samples.data(), 240, 48000.0, sink));
  ASSERT_TRUE(output.blockTimes.empty());

  const auto second = static_cast<std::uint64_t>(static_cast<std::int64_t>(kStart + 5 * kMs) + c.offsetNs);
  const BlockResampler::Continuity continuity = resampler.follow(second, 480, 48000.0);
  EXPECT_EQ(continuity.timing, c.timing);
  if (c.timing == Timing::Continuous) {
    EXPECT_EQ(continuity.delta, c.offsetNs);
  }
  ASSERT_TRUE(resampler.resample(samples.data() + 240, 480, 48000.0, sink));
  ASSERT_EQ(output.blockTimes.size(), 1u);
  EXPECT_EQ(output.blockTimes.front(), c.firstBlockTime);
  // Either way the next block is due 10 ms after this one (after a gap the staged 5 ms are gone,
  // and the new block alone made this one).
  EXPECT_EQ(resampler.blockTime(), c.firstBlockTime + 10 * kMs);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, BlockResamplerTiming,
    testing::Values(TimingCase{"onTime", 0, Timing::Continuous, kStart},
                    TimingCase{"late1500us", 1'500'000, Timing::Continuous, kStart + 1'500'000},
                    TimingCase{"early2ms", -2'000'000, Timing::Continuous, kStart - 2'000'000},
                    TimingCase{"late2500us", 2'500'000, Timing::Gap, kStart + 5 * kMs + 2'500'000},
                    TimingCase{"early3ms", -3'000'000, Timing::Gap, kStart + 5 * kMs - 3'000'000}),
    [](const testing::TestParamInfo<TimingCase> &info) { return std::string(info.param.name); });

TEST(BlockResamplerRate, TheFirstRateStaysUntilCleared)
{
  VoiceProcessor processor;
  BlockResampler resampler(processor, Channels::Stereo, 480);
  EXPECT_EQ(resampler.takeRate(44100.0), Format::Accepted);
  EXPECT_EQ(resampler.takeRate(44100.0), Format::Accepted);
  EXPECT_EQ(resampler.takeRate(48000.0), Format::RateChanged);
  // A discontinuity restarts the timing but the device is the same one.
  resampler.restart();
  EXPECT_EQ(resampler.takeRate(48000.0), Format::RateChanged);
  resampler.clear();
  EXPECT_EQ(resampler.takeRate(48000.0), Format::Accepted);
  resampler.clear();
  // 220.5 samples per 10 ms: no whole block.
  EXPECT_EQ(resampler.takeRate(22050.0), Format::Unsupported);
}

TEST(BlockResamplerRate, ARestartForgetsTheExpectedTime)
{
  VoiceProcessor processor;
  BlockResampler resampler(processor, Channels::Mono, 480);
  EXPECT_EQ(resampler.follow(kStart, 480, 48000.0).timing, Timing::First);
  resampler.restart();
  EXPECT_EQ(resampler.follow(kStart + 100 * kMs, 480, 48000.0).timing, Timing::First);
  EXPECT_EQ(resampler.blockTime(), kStart + 100 * kMs);
}

TEST(BlockResamplerRefusal, WhatCannotBeResampledStopsIt)
{
  VoiceProcessor processor;
  BlockResampler resampler(processor, Channels::Mono, 480);
  int blocks = 0;
  const auto sink = [&blocks](std::span<const float>, std::uint64_t) { return ++blocks < 2; };
  std::vector<float> samples(480, 0.25f);
  resampler.follow(kStart, 480, 48000.0);
  // More frames than the resampler was made for: refused without touching what is staged.
  std::vector<float> tooMany(481 + 3840, 0.25f);
  EXPECT_FALSE(resampler.resample(tooMany.data(), 481 + 3840, 48000.0, sink));
  EXPECT_EQ(blocks, 0);
  // A sample that is not finite: the voice processor refuses the block.
  samples[10] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(resampler.resample(samples.data(), 480, 48000.0, sink));
  EXPECT_EQ(blocks, 0);
  // The sink may stop it too; the block it refused stays counted as not taken.
  resampler.clear();
  samples[10] = 0.25f;
  resampler.follow(kStart, 480, 48000.0);
  std::vector<float> three(3 * 480, 0.25f);
  EXPECT_FALSE(resampler.resample(three.data(), 480 * 3, 48000.0, sink));
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(resampler.blockTime(), kStart + 10 * kMs);
}

} // namespace
