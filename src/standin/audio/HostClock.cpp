#include "standin/audio/HostClock.h"

#include "driver/sys/HostClock.h"

#include <algorithm>
#include <atomic>

#include <time.h>

namespace brimlock::standin {

namespace {

constexpr std::uint32_t kNumer = 125;
constexpr std::uint32_t kDenom = 3;

std::atomic<std::uint64_t> g_ticks{HostClock::kStartTicks};
// Both halves of the timebase in one word, so that a reader never sees half a change.
std::atomic<std::uint64_t> g_timebase{std::uint64_t{kNumer} << 32 | kDenom};
// While the clock follows real time: the ticks at a CLOCK_MONOTONIC time, and how far it may go.
// The limit is 0 otherwise; it is published after the origin.
std::atomic<std::uint64_t> g_followTicks{0};
std::atomic<std::int64_t> g_followNs{0};
std::atomic<std::uint64_t> g_limit{0};

std::int64_t monotonicNs()
{
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

void HostClock::reset()
{
  g_limit.store(0);
  g_ticks.store(kStartTicks);
  setTimebase(kNumer, kDenom);
}

void HostClock::setTimebase(std::uint32_t numer, std::uint32_t denom)
{
  g_timebase.store(std::uint64_t{numer} << 32 | denom);
}

std::uint64_t HostClock::now()
{
  const std::uint64_t ticks = g_ticks.load();
  const std::uint64_t limit = g_limit.load();
  if (limit <= ticks) {
    return ticks;
  }
  const std::int64_t elapsedNs = std::max<std::int64_t>(monotonicNs() - g_followNs.load(), 0);
  const std::uint64_t followed =
      g_followTicks.load() + static_cast<std::uint64_t>(elapsedNs / 1000) * (ticksPerSecond() / 1'000'000);
  return std::max(ticks, std::min(followed, limit));
}

void HostClock::set(std::uint64_t ticks)
{
  g_ticks.store(ticks);
}

void HostClock::advance(std::uint64_t ticks)
{
  g_ticks.fetch_add(ticks);
}

void HostClock::follow(std::uint64_t ticks, std::int64_t monotonicNs, std::uint64_t limit)
{
  g_followTicks.store(ticks);
  g_followNs.store(monotonicNs);
  g_limit.store(limit);
}

void HostClock::limitFollowing(std::uint64_t limit)
{
  g_limit.store(limit);
}

void HostClock::stopFollowing()
{
  // The limit falls to the time shown now, which later reads then keep.
  g_limit.store(now());
}

std::uint64_t HostClock::ticksPerSecond()
{
  const std::uint64_t timebase = g_timebase.load();
  const std::uint64_t numer = timebase >> 32;
  const std::uint64_t denom = timebase & 0xFFFFFFFFu;
  return numer == 0 ? 0 : 1'000'000'000ull * denom / numer;
}

} // namespace brimlock::standin

namespace brimlock::audio::sys {

std::uint64_t machAbsoluteTime()
{
  return brimlock::standin::HostClock::now();
}

int machTimebaseInfo(MachTimebaseInfo &info)
{
  const std::uint64_t timebase = brimlock::standin::g_timebase.load();
  info.numer = static_cast<std::uint32_t>(timebase >> 32);
  info.denom = static_cast<std::uint32_t>(timebase & 0xFFFFFFFFu);
  return kKernSuccess;
}

} // namespace brimlock::audio::sys
