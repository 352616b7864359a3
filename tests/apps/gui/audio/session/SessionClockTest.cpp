// The clock of a reference peer's session: which answers count, how the offset follows them, and
// when the worker gets a pair.

#include "gui/audio/session/SessionClock.h"

#include <gtest/gtest.h>

namespace audio_test {
namespace {

using brimlock::audio::SessionClock;

constexpr std::uint64_t kMs = 1'000'000ULL;

// A ping sent at t0 and answered with the peer `offset` ahead and a round trip of `trip` (the
// peer's turnaround 0).
bool exchange(SessionClock &clock, std::uint64_t t0, std::int64_t offset, std::uint64_t trip = 10 * kMs)
{
  clock.pingSent(t0);
  const std::uint64_t peer = t0 + trip / 2 + offset;
  return clock.answerReceived(t0, peer, peer, t0 + trip);
}

TEST(SessionClock, NoPairBeforeBothAnOffsetAndACaptureTime)
{
  SessionClock clock;
  EXPECT_FALSE(clock.pair());
  // A capture time before the first answer is kept and goes with the first offset.
  EXPECT_TRUE(clock.captureReceived(480, 7'000 * kMs));
  EXPECT_FALSE(clock.pair());
  ASSERT_TRUE(exchange(clock, 1'000 * kMs, 800));
  EXPECT_EQ(clock.pair(), (SessionClock::Pair{480, 7'000 * kMs, 800}));

  SessionClock offsetOnly;
  ASSERT_TRUE(exchange(offsetOnly, 1'000 * kMs, 5));
  EXPECT_FALSE(offsetOnly.pair());
}

TEST(SessionClock, TheFirstSampleIsTheOffsetAndLaterOnesAreSmoothed)
{
  struct Case
  {
    std::int64_t first;
    std::int64_t second;
    std::int64_t offset;
  };
  // (7 × old + sample) / 8, rounding toward zero.
  const Case cases[] = {{800, 0, 700}, {-1, 0, 0}, {-800, 0, -700}, {0, 8, 1}, {0, 7, 0}};
  for (const Case &c : cases) {
    SessionClock clock;
    clock.captureReceived(1, 1);
    ASSERT_TRUE(exchange(clock, 1'000 * kMs, c.first));
    ASSERT_TRUE(exchange(clock, 2'000 * kMs, c.second));
    EXPECT_EQ(clock.pair()->offsetNs, c.offset) << c.first << " then " << c.second;
  }
}

TEST(SessionClock, OnlyTheFirstAnswerToTheLatestPingCounts)
{
  SessionClock clock;
  clock.captureReceived(1, 1);
  clock.pingSent(1'000 * kMs);
  clock.pingSent(2'000 * kMs);
  EXPECT_FALSE(clock.answerReceived(1'000 * kMs, 1'005 * kMs, 1'005 * kMs, 1'010 * kMs)) << "an older ping";
  EXPECT_FALSE(clock.pair());
  EXPECT_TRUE(clock.answerReceived(2'000 * kMs, 2'005 * kMs, 2'005 * kMs, 2'010 * kMs));
  EXPECT_FALSE(clock.answerReceived(2'000 * kMs, 2'105 * kMs, 2'105 * kMs, 2'110 * kMs)) << "used already";
  EXPECT_EQ(clock.pair()->offsetNs, 0);
}

TEST(SessionClock, AnswersWithUnbelievableTimesChangeNothing)
{
  SessionClock clock;
  clock.captureReceived(1, 1);
  ASSERT_TRUE(exchange(clock, 1'000 * kMs, 400));
  EXPECT_TRUE(exchange(clock, 2'000 * kMs, 400, 200 * kMs)) << "a round trip of 200 ms";
  EXPECT_FALSE(exchange(clock, 3'000 * kMs, -400'000, 200 * kMs + 1)) << "200 ms and 1 ns";
  EXPECT_EQ(clock.pair()->offsetNs, 400);
  // The peer's turnaround longer than the round trip and 1 ms.
  clock.pingSent(4'000 * kMs);
  EXPECT_FALSE(clock.answerReceived(4'000 * kMs, 4'000 * kMs, 4'012 * kMs, 4'010 * kMs + 1));
  EXPECT_EQ(clock.pair()->offsetNs, 400);
}

TEST(SessionClock, ACaptureTimeBeyondAnyHostClockIsRefused)
{
  SessionClock clock;
  ASSERT_TRUE(exchange(clock, 1'000 * kMs, 0));
  EXPECT_TRUE(clock.captureReceived(9, 1'000'000'000'000'000'000ULL));
  EXPECT_FALSE(clock.captureReceived(10, 1'000'000'000'000'000'001ULL));
  EXPECT_EQ(clock.pair(), (SessionClock::Pair{9, 1'000'000'000'000'000'000ULL, 0}));
}

} // namespace
} // namespace audio_test
