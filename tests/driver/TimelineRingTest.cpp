// The timeline ring hands back exactly the sample written for a frame since the last clear, or
// 0.0: never another frame's sample, a sample from before a clear, or half a write.

#include "driver/TimelineRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using tolvane::audio::TimelineRing;

constexpr std::uint64_t kSlots = TimelineRing::kSlots;
constexpr std::uint64_t kHigh = std::uint64_t{1} << 32;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Step
{
  // Without samples the step is a clear at frame.
  std::uint64_t frame;
  std::vector<float> samples;
};

struct Read
{
  std::uint64_t frame;
  float expected;
};

struct RingCase
{
  std::string name;
  std::vector<Step> steps;
  std::vector<Read> reads;
};

std::vector<float> ramp(std::uint64_t first, std::uint32_t count)
{
  std::vector<float> samples(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(first + i) / 4096.0f;
  }
  return samples;
}

Step clearAt(std::uint64_t frame)
{
  return {frame, {}};
}

class TimelineRingCases : public ::testing::TestWithParam<RingCase>
{
};

TEST_P(TimelineRingCases, readsBackExactlyWhatTheFrameHolds)
{
  auto ring = std::make_unique<TimelineRing>();
  for (const Step &step : GetParam().steps) {
    if (step.samples.empty()) {
      ring->clear(step.frame);
    } else {
      ring->write(step.frame, step.samples.data(), static_cast<std::uint32_t>(step.samples.size()));
    }
  }
  for (const Read &read : GetParam().reads) {
    const float got = ring->read(read.frame);
    // Bit for bit: -0.0 and subnormals come back as written.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(read.expected))
        << "frame " << read.frame << ": " << got << " instead of " << read.expected;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ring, TimelineRingCases,
    ::testing::Values(
        RingCase{"fresh",
                 {},
                 {{0, 0.0f}, {1, 0.0f}, {0xFFFFFFFF, 0.0f}, {kHigh, 0.0f}, {~std::uint64_t{0}, 0.0f}}},
        RingCase{
            "nonFiniteSamplesAreStoredAsSilence",
            {{100, {0.5f, kNaN, kInf, -kInf, -0.0f, 1.0e-40f}}},
            {{100, 0.5f}, {101, 0.0f}, {102, 0.0f}, {103, 0.0f}, {104, -0.0f}, {105, 1.0e-40f}, {106, 0.0f}}},
        RingCase{"wrapAtTheRingSize",
                 {{5, {0.25f}}, {5 + kSlots, {0.75f}}},
                 {{5, 0.0f}, {5 + kSlots, 0.75f}, {5 + 2 * kSlots, 0.0f}}},
        RingCase{"aFrameOfAnotherHighWordIsNotRead",
                 {{7 + kHigh, {0.125f}}},
                 {{7, 0.0f}, {7 + kHigh, 0.125f}, {7 + 2 * kHigh, 0.0f}}},
        RingCase{"theLastWriteOfAFrameWins", {{42, {0.1f}}, {42, {0.2f}}}, {{42, 0.2f}}},
        RingCase{"framesRunOnPastTheEndOfTheTimeline",
                 {{~std::uint64_t{0} - 1, {0.1f, 0.2f, 0.3f}}},
                 {{~std::uint64_t{0} - 1, 0.1f}, {~std::uint64_t{0}, 0.2f}, {0, 0.3f}}},
        RingCase{"aClearHidesEverythingWrittenBefore",
                 {{500, ramp(500, 1501)}, clearAt(1000)},
                 {{500, 0.0f}, {999, 0.0f}, {1000, 0.0f}, {1500, 0.0f}, {2000, 0.0f}}},
        RingCase{"afterAClearOnlyNewWritesAboveTheFloorAreRead",
                 {{500, ramp(500, 1501)}, clearAt(1000), {900, {0.5f}}, {1500, {0.25f}}},
                 {{900, 0.0f}, {1499, 0.0f}, {1500, 0.25f}, {1501, 0.0f}}},
        RingCase{"aSecondClearLowersTheFloorButKeepsOldSamplesHidden",
                 {clearAt(1000), {1200, {0.5f}}, clearAt(0), {900, {0.25f}}},
                 {{900, 0.25f}, {1200, 0.0f}}}),
    [](const ::testing::TestParamInfo<RingCase> &info) { return info.param.name; });

// One writer runs ahead through the timeline (across a change of the frame's high word) while
// readers read near it and another thread clears behind it. Every sample read must be the one
// written for that frame or 0.0: a stale slot, a torn write or a sample from before a clear would
// show up as a wrong value.
TEST(TimelineRingConcurrency, readersGetTheExactSampleOrSilenceWhileWritesAndClearsRun)
{
  auto ring = std::make_unique<TimelineRing>();
  // Distinct for every frame in reach of the test, exact in a float, never 0.
  const auto expected = [](std::uint64_t frame) {
    return static_cast<float>((frame & 0x7FFFFF) | ((frame >> 32) & 1) << 23) + 1.0f;
  };
  constexpr std::uint64_t kStart = kHigh - 300'000;
  constexpr std::uint32_t kBlock = 512;
  constexpr int kBlocks = 1500;
  std::atomic<std::uint64_t> head{kStart};
  std::atomic<bool> done{false};

  std::thread writer([&] {
    std::vector<float> block(kBlock);
    for (int b = 0; b < kBlocks; ++b) {
      const std::uint64_t first = kStart + std::uint64_t(b) * kBlock;
      for (std::uint32_t i = 0; i < kBlock; ++i) {
        block[i] = expected(first + i);
      }
      ring->write(first, block.data(), kBlock);
      head.store(first + kBlock);
    }
    done.store(true);
  });
  // Clears now and then, so that most of what the readers look at was written since the last one.
  std::thread clearer([&] {
    std::uint64_t last = kStart;
    while (!done.load()) {
      const std::uint64_t now = head.load();
      if (now - last >= 64 * kBlock) {
        ring->clear(now - 4000);
        last = now;
      }
      std::this_thread::yield();
    }
  });
  std::atomic<std::uint64_t> wrong{0};
  std::atomic<std::uint64_t> found{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      std::mt19937_64 random(r);
      while (!done.load()) {
        const std::uint64_t now = head.load();
        const std::uint64_t frame = now - 6000 + random() % 7000;
        const float got = ring->read(frame);
        if (got != 0.0f) {
          ++found;
          if (got != expected(frame)) {
            ++wrong;
          }
        }
      }
    });
  }
  writer.join();
  clearer.join();
  for (std::thread &reader : readers) {
    reader.join();
  }
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_GT(found.load(), 0u) << "the readers never met a written sample";

  const std::uint64_t end = head.load();
  ring->clear(end);
  for (std::uint64_t frame = end - kSlots; frame < end; ++frame) {
    ASSERT_EQ(ring->read(frame), 0.0f) << frame;
  }
}

} // namespace
