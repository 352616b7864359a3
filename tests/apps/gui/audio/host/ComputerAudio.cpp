#include "ComputerAudio.h"

#include "gui/audio/sys/CaptureAuthorization.h"
#include "gui/audio/sys/CoreAudio.h"
#include "standin/audio/HostClock.h"
#include "standin/audio/SimulatedAudioSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace audio_host {

namespace {

namespace sys = brimlock::audio::sys;
using brimlock::standin::HostClock;
using brimlock::standin::SimulatedAudioSystem;

std::int64_t monotonicNs()
{
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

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

SimulatedAudioSystem::ObjectID addDevice(const char *uid, const char *name, bool input)
{
  SimulatedAudioSystem::DeviceSpec spec;
  spec.uid = uid;
  spec.name = name;
  if (input) {
    spec.inputStreams = 1;
    spec.inputFormat = SimulatedAudioSystem::floatFormat(ComputerAudio::kRate, 1);
  } else {
    spec.outputStreams = 1;
    spec.outputFormat = SimulatedAudioSystem::floatFormat(ComputerAudio::kRate, 2);
  }
  return SimulatedAudioSystem::addDevice(spec);
}

} // namespace

ComputerAudio::ComputerAudio(const std::string &driverPath, const std::string &driverInfoPlist)
{
  SimulatedAudioSystem::reset();
  SimulatedAudioSystem::setCyclesMoveClock(false);
  SimulatedAudioSystem::setMicrophonePermission(sys::AVAuthorizationStatus::Authorized);
  m_microphone = addDevice("BuiltInMicrophoneDevice", "Built-in Microphone", true);
  m_speakers = addDevice("BuiltInSpeakerDevice", "Built-in Speakers", false);
  SimulatedAudioSystem::setDefaultOutputDevice(m_speakers);
  SimulatedAudioSystem::installDriver({driverPath, driverInfoPlist});
  m_bridge = SimulatedAudioSystem::deviceByUid("app.tolvane.audio-bridge");
  m_driverMicrophone = SimulatedAudioSystem::deviceByUid("app.tolvane.microphone");
  if (m_bridge == 0 || m_driverMicrophone == 0) {
    throw std::runtime_error("the driver's devices are missing");
  }
}

ComputerAudio::~ComputerAudio()
{
  stop();
  SimulatedAudioSystem::reset();
}

void ComputerAudio::start(Report report, Recorded recorded)
{
  m_report = std::move(report);
  m_recorded = std::move(recorded);
  m_startTicks = HostClock::now();
  m_startNs = monotonicNs();
  m_thread = std::thread([this] { run(); });
  // Audio IO threads run at real-time priority, as the platform's do: a machine busy with
  // other work must not make the devices themselves late. Without the right to it (not root),
  // the thread keeps the normal priority.
  sched_param priority{};
  priority.sched_priority = 20;
  ::pthread_setschedparam(m_thread.native_handle(), SCHED_FIFO, &priority);
}

void ComputerAudio::stop()
{
  m_stopping = true;
  if (m_thread.joinable()) {
    m_thread.join();
  }
}

void ComputerAudio::silence()
{
  std::lock_guard lock(m_mutex);
  m_signal = Signal::Silence;
}

void ComputerAudio::sine(double frequency, double amplitude)
{
  std::lock_guard lock(m_mutex);
  m_signal = Signal::Sine;
  m_frequency = frequency;
  m_amplitude = amplitude;
}

void ComputerAudio::burst(double frequency, double amplitude, int milliseconds)
{
  std::lock_guard lock(m_mutex);
  m_signal = Signal::Burst;
  m_frequency = frequency;
  m_amplitude = amplitude;
  m_burstFrames = static_cast<std::int64_t>(milliseconds) * kRate / 1000;
  m_burstAsked = true;
}

void ComputerAudio::record(int milliseconds)
{
  std::lock_guard lock(m_mutex);
  m_recordFramesAsked = static_cast<std::int64_t>(milliseconds) * kRate / 1000;
}

void ComputerAudio::run()
{
  // The host clock at a CLOCK_MONOTONIC time: 24 ticks a microsecond from the start.
  const auto ticksAt = [this](std::int64_t ns) {
    return m_startTicks +
           static_cast<std::uint64_t>((ns - m_startNs) / 1000) * (HostClock::ticksPerSecond() / 1'000'000);
  };
  std::int64_t next = 0;
  while (!m_stopping) {
    const std::int64_t due = m_startNs + (next + 1) * kBlockNs;
    // Until the next block is due the clock follows real time in 1 ms steps, up to the block's
    // end at most: what reads it between the blocks (arrival times, timers) sees it move on.
    for (std::int64_t now = monotonicNs(); now < due && !m_stopping; now = monotonicNs()) {
      HostClock::set(ticksAt(now));
      sleepUntil(std::min(now + 1'000'000, due));
    }
    const std::int64_t now = monotonicNs();
    m_recording.maxLateNs = std::max(m_recording.maxLateNs, now - due);
    for (; !m_stopping && m_startNs + (next + 1) * kBlockNs <= now; ++next) {
      HostClock::set(ticksAt(m_startNs + (next + 1) * kBlockNs));
      block(next);
    }
  }
}

void ComputerAudio::block(std::int64_t index)
{
  std::vector<float> samples(kBlockFrames);
  generate(index, samples);
  SimulatedAudioSystem::capture(m_microphone, kBlockFrames, bytesOf(samples));
  SimulatedAudioSystem::play(m_bridge, kBlockFrames);
  SimulatedAudioSystem::play(m_speakers, kBlockFrames);
  const std::vector<float> heard = SimulatedAudioSystem::capture(m_driverMicrophone, kBlockFrames);

  {
    std::lock_guard lock(m_mutex);
    if (m_recordFramesAsked > 0 && m_recordFrames == 0) {
      m_recordFrames = m_recordFramesAsked;
      m_recordFramesAsked = 0;
      m_recording = {m_startNs + index * kBlockNs, {}};
    }
  }
  if (m_recordFrames > 0) {
    m_recording.samples.insert(m_recording.samples.end(), heard.begin(), heard.end());
    if (static_cast<std::int64_t>(m_recording.samples.size()) >= m_recordFrames) {
      m_recording.samples.resize(static_cast<std::size_t>(m_recordFrames));
      m_recordFrames = 0;
      m_recorded(std::move(m_recording));
      m_recording = {};
    }
  }
}

void ComputerAudio::generate(std::int64_t index, std::vector<float> &samples)
{
  Signal signal;
  double frequency = 0;
  double amplitude = 0;
  const std::int64_t first = index * kBlockFrames;
  {
    std::lock_guard lock(m_mutex);
    signal = m_signal;
    frequency = m_frequency;
    amplitude = m_amplitude;
    if (m_burstAsked) {
      m_burstAsked = false;
      m_burstStart = first;
      m_burstEnd = first + m_burstFrames;
      m_report({{"type", "burst"}, {"startNs", static_cast<double>(m_startNs + index * kBlockNs)}});
    }
  }
  // The phase in cycles, kept small so that it stays exact however long the program runs.
  const auto phase = [frequency](std::int64_t frames) {
    return 2.0 * std::numbers::pi * std::fmod(frequency * static_cast<double>(frames) / kRate, 1.0);
  };
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::int64_t at = first + static_cast<std::int64_t>(i);
    double value = 0;
    if (signal == Signal::Sine) {
      value = amplitude * std::sin(phase(at));
    } else if (signal == Signal::Burst && at >= m_burstStart && at < m_burstEnd) {
      value = amplitude * std::sin(phase(at - m_burstStart));
    }
    samples[i] = static_cast<float>(value);
  }
}

} // namespace audio_host
