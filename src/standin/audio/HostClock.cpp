#include "standin/audio/HostClock.h"

#include "driver/sys/HostClock.h"

#include <atomic>

namespace brimlock::standin {

namespace {

constexpr std::uint32_t kNumer = 125;
constexpr std::uint32_t kDenom = 3;

std::atomic<std::uint64_t> g_ticks{HostClock::kStartTicks};
// Both halves of the timebase in one word, so that a reader never sees half a change.
std::atomic<std::uint64_t> g_timebase{std::uint64_t{kNumer} << 32 | kDenom};

} // namespace

void HostClock::reset()
{
  g_ticks.store(kStartTicks);
  setTimebase(kNumer, kDenom);
}

void HostClock::setTimebase(std::uint32_t numer, std::uint32_t denom)
{
  g_timebase.store(std::uint64_t{numer} << 32 | denom);
}

std::uint64_t HostClock::now()
{
  return g_ticks.load();
}

void HostClock::set(std::uint64_t ticks)
{
  g_ticks.store(ticks);
}

void HostClock::advance(std::uint64_t ticks)
{
  g_ticks.fetch_add(ticks);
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
