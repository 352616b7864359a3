// What the simulated microphone hears: each new sound starts at the first sample of the next
// cycle, a tone has its frequency, peak and length, and recorded samples play once or looped,
// across cycles without a gap.

#include "standin/audio/MicrophoneSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using brimlock::standin::MicrophoneSignal;

constexpr int kRate = 48000;

// Cycles of `frames` filled one after the other from frame 0; whether each started a sound.
std::vector<float> cycles(MicrophoneSignal &signal, int count, std::size_t frames, std::int64_t &next,
                          std::vector<bool> *started = nullptr)
{
  std::vector<float> all;
  for (int i = 0; i < count; ++i) {
    std::vector<float> samples(frames, 99.0f);
    const bool began = signal.fill(next, samples);
    if (started != nullptr) {
      started->push_back(began);
    }
    next += static_cast<std::int64_t>(frames);
    all.insert(all.end(), samples.begin(), samples.end());
  }
  return all;
}

TEST(MicrophoneSignal, IsSilentUntilASoundIsSet)
{
  MicrophoneSignal signal(kRate);
  std::int64_t next = 0;
  for (const float sample : cycles(signal, 2, 512, next)) {
    ASSERT_EQ(sample, 0.0f);
  }
}

TEST(MicrophoneSignal, AToneStartsAtTheNextCycleWithItsFrequencyPeakAndLength)
{
  MicrophoneSignal signal(kRate);
  std::int64_t next = 0;
  std::vector<bool> started;
  cycles(signal, 1, 512, next, &started);
  signal.tone(1000, 0.25, 600);
  const std::vector<float> heard = cycles(signal, 3, 512, next, &started);
  EXPECT_EQ(started, (std::vector<bool>{false, true, false, false}));
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const double expected = i < 600 ? 0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate) : 0.0;
    ASSERT_NEAR(heard[i], expected, 1e-6) << "sample " << i;
  }
}

TEST(MicrophoneSignal, RecordedSamplesPlayOnceOrOverAndOver)
{
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looped" : "once");
    MicrophoneSignal signal(kRate);
    signal.play({0.1f, 0.2f, 0.3f}, loop);
    std::int64_t next = 0;
    const std::vector<float> heard = cycles(signal, 3, 2, next);
    const std::vector<float> expected = loop ? std::vector<float>{0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f}
                                             : std::vector<float>{0.1f, 0.2f, 0.3f, 0, 0, 0};
    EXPECT_EQ(heard, expected);
  }
}

TEST(MicrophoneSignal, ASoundSetLaterReplacesThePlayingOneAtItsOwnFirstSample)
{
  MicrophoneSignal signal(kRate);
  signal.tone(1000, 0.5);
  std::int64_t next = 0;
  cycles(signal, 5, 100, next);
  signal.play({0.7f}, false);
  std::vector<float> samples(3);
  EXPECT_TRUE(signal.fill(next, samples));
  EXPECT_EQ(samples, (std::vector<float>{0.7f, 0, 0}));
  signal.silence();
  EXPECT_TRUE(signal.fill(next + 3, samples));
  EXPECT_EQ(samples, (std::vector<float>{0, 0, 0}));
}

} // namespace
