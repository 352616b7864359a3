#include "standin/audio/AudioIOThread.h"

#include "standin/audio/HostClock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace brimlock::standin {

namespace {

// One cycle is 512 / 48000 s = 32,000,000 / 3 ns.
constexpr std::int64_t kCycleNsNumerator = 1'000'000'000LL * AudioIOThread::kCycleFrames;

void sleepUntil(std::int64_t ns)
{
  const timespec until{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

std::vector<unsigned char> bytesOf(const std::vector<float> &samples)
{
  std::vector<unsigned char> bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

} // namespace

AudioIOThread::AudioIOThread(Devices devices, Speak speak, Hear hear)
    : m_devices(devices), m_speak(std::move(speak)), m_hear(std::move(hear))
{
}

AudioIOThread::~AudioIOThread()
{
  stop();
}

std::int64_t AudioIOThread::monotonicNs()
{
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t AudioIOThread::cycleStartNs(std::int64_t index) const
{
  return m_startNs + index * kCycleNsNumerator / kRate;
}

void AudioIOThread::start()
{
  m_startTicks = HostClock::now();
  m_startNs = monotonicNs();
  m_thread = std::thread([this] { run(); });
}

void AudioIOThread::stop()
{
  m_stopping = true;
  if (m_thread.joinable()) {
    m_thread.join();
  }
}

void AudioIOThread::run()
{
  // Audio IO threads run at real-time priority, as the platform's do, from their first cycle on:
  // a machine busy with other work must not make the devices themselves late. Without the right
  // to it (not root), the thread keeps the normal priority.
  sched_param priority{};
  priority.sched_priority = kPriority;
  ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
  const std::uint64_t ticksPerSecond = HostClock::ticksPerSecond();
  // The host clock at the end of a cycle, in whole frames: the driver's sample times then move
  // on by exactly one cycle each time.
  const auto ticksAtEndOf = [this, ticksPerSecond](std::int64_t index) {
    return m_startTicks + static_cast<std::uint64_t>(index + 1) * kCycleFrames * ticksPerSecond / kRate;
  };
  // Until the next cycle is due the clock follows real time, up to the cycle's end at most: what
  // reads it between the cycles (arrival times, timers) sees it move on, and the thread sleeps
  // until the cycle is due.
  HostClock::follow(m_startTicks, m_startNs, ticksAtEndOf(0));
  std::int64_t next = 0;
  while (!m_stopping) {
    sleepUntil(cycleStartNs(next + 1));
    const std::int64_t now = monotonicNs();
    const std::int64_t late = std::max<std::int64_t>(now - cycleStartNs(next + 1), 0);
    for (; !m_stopping && cycleStartNs(next + 1) <= now; ++next) {
      HostClock::set(std::max(ticksAtEndOf(next), HostClock::now()));
      cycle({next, cycleStartNs(next), late});
    }
    HostClock::limitFollowing(ticksAtEndOf(next));
  }
  HostClock::stopFollowing();
}

void AudioIOThread::cycle(const Cycle &cycle)
{
  std::vector<float> spoken(kCycleFrames);
  if (m_speak) {
    m_speak(cycle, spoken);
  }
  if (m_devices.microphone != 0) {
    SimulatedAudioSystem::capture(m_devices.microphone, kCycleFrames, bytesOf(spoken));
  }
  if (m_devices.bridge != 0) {
    SimulatedAudioSystem::play(m_devices.bridge, kCycleFrames);
  }
  std::vector<float> played;
  if (m_devices.speakers != 0) {
    played = SimulatedAudioSystem::play(m_devices.speakers, kCycleFrames);
  }
  std::vector<float> heard;
  if (m_devices.driverMicrophone != 0) {
    heard = SimulatedAudioSystem::capture(m_devices.driverMicrophone, kCycleFrames);
  }
  if (m_hear) {
    m_hear(cycle, heard, played);
  }
}

} // namespace brimlock::standin
