#include "ComputerAudio.h"

#include "gui/audio/sys/CaptureAuthorization.h"
#include "standin/audio/SimulatedAudioSystem.h"

#include <algorithm>
#include <stdexcept>

namespace audio_host {

namespace {

namespace sys = brimlock::audio::sys;
using brimlock::standin::AudioIOThread;
using brimlock::standin::SimulatedAudioSystem;

} // namespace

ComputerAudio::ComputerAudio(const std::string &driverPath, const std::string &driverInfoPlist)
{
  SimulatedAudioSystem::reset();
  SimulatedAudioSystem::setCyclesMoveClock(false);
  SimulatedAudioSystem::setMicrophonePermission(sys::AVAuthorizationStatus::Authorized);
  const SimulatedAudioSystem::BuiltInDevices builtIn = SimulatedAudioSystem::addBuiltInDevices();
  SimulatedAudioSystem::installDriver({driverPath, driverInfoPlist});
  m_devices = {builtIn.microphone, builtIn.speakers, SimulatedAudioSystem::deviceByUid("app.tolvane.audio-bridge"),
               SimulatedAudioSystem::deviceByUid("app.tolvane.microphone")};
  if (m_devices.bridge == 0 || m_devices.driverMicrophone == 0) {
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
  m_io = std::make_unique<AudioIOThread>(
      m_devices, [this](const AudioIOThread::Cycle &cycle, std::span<float> samples) { speak(cycle, samples); },
      [this](const AudioIOThread::Cycle &cycle, std::span<const float> heard, std::span<const float>) {
        hear(cycle, heard);
      });
  m_io->start();
}

void ComputerAudio::stop()
{
  if (m_io) {
    m_io->stop();
  }
}

void ComputerAudio::silence()
{
  m_signal.silence();
}

void ComputerAudio::sine(double frequency, double amplitude)
{
  m_signal.tone(frequency, amplitude);
}

void ComputerAudio::burst(double frequency, double amplitude, int milliseconds)
{
  std::lock_guard lock(m_mutex);
  m_signal.tone(frequency, amplitude, static_cast<std::int64_t>(milliseconds) * kRate / 1000);
  m_burstAsked = true;
}

void ComputerAudio::record(int milliseconds)
{
  std::lock_guard lock(m_mutex);
  m_recordFramesAsked = static_cast<std::int64_t>(milliseconds) * kRate / 1000;
}

void ComputerAudio::speak(const AudioIOThread::Cycle &cycle, std::span<float> samples)
{
  // A burst asked for is the sound that starts with this cycle.
  std::lock_guard lock(m_mutex);
  const bool started = m_signal.fill(cycle.index * AudioIOThread::kCycleFrames, samples);
  if (started && m_burstAsked) {
    m_burstAsked = false;
    m_report({{"type", "burst"}, {"startNs", static_cast<double>(cycle.startNs)}});
  }
}

void ComputerAudio::hear(const AudioIOThread::Cycle &cycle, std::span<const float> heard)
{
  {
    std::lock_guard lock(m_mutex);
    if (m_recordFramesAsked > 0 && m_recordFrames == 0) {
      m_recordFrames = m_recordFramesAsked;
      m_recordFramesAsked = 0;
      m_recording = {cycle.startNs, {}, 0};
    }
  }
  if (m_recordFrames > 0) {
    m_recording.maxLateNs = std::max(m_recording.maxLateNs, cycle.lateNs);
    m_recording.samples.insert(m_recording.samples.end(), heard.begin(), heard.end());
    if (static_cast<std::int64_t>(m_recording.samples.size()) >= m_recordFrames) {
      m_recording.samples.resize(static_cast<std::size_t>(m_recordFrames));
      m_recordFrames = 0;
      m_recorded(std::move(m_recording));
      m_recording = {};
    }
  }
}

} // namespace audio_host
