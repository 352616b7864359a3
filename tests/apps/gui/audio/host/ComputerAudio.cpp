#include "ComputerAudio.h"

#include "Room.h"
#include "gui/audio/sys/CaptureAuthorization.h"
#include "standin/audio/SimulatedAudioSystem.h"
#include "support/SyntheticVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
  m_devices = {builtIn.microphone, builtIn.speakers,
               SimulatedAudioSystem::deviceByUid("app.tolvane.audio-bridge"),
               SimulatedAudioSystem::deviceByUid("app.tolvane.microphone")};
  if (m_devices.bridge == 0 || m_devices.driverMicrophone == 0) {
    throw std::runtime_error("the driver's devices are missing");
  }
  if (sys::audioDeviceCreateIOProcID(m_devices.speakers, &ComputerAudio::playSpeech, this, m_speechProc) !=
          0 ||
      sys::audioDeviceStart(m_devices.speakers, m_speechProc) != 0) {
    throw std::runtime_error("the speakers cannot play");
  }
}

ComputerAudio::~ComputerAudio()
{
  stop();
  sys::audioDeviceStop(m_devices.speakers, m_speechProc);
  sys::audioDeviceDestroyIOProcID(m_devices.speakers, m_speechProc);
  SimulatedAudioSystem::reset();
}

void ComputerAudio::start(Report report, Recorded recorded)
{
  m_report = std::move(report);
  m_recorded = std::move(recorded);
  m_io = std::make_unique<AudioIOThread>(
      m_devices,
      [this](const AudioIOThread::Cycle &cycle, std::span<float> samples) { speak(cycle, samples); },
      [this](const AudioIOThread::Cycle &cycle, std::span<const float> heard, std::span<const float> played) {
        hear(cycle, heard, played);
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

void ComputerAudio::speakers(double rms, const std::string &roomPath)
{
  // Ten seconds of speech, played over and over.
  auto speech = rms > 0 ? std::make_shared<const std::vector<float>>(
                              voice_signals::speech(10 * kRate, voice_signals::otherTalker(), rms))
                        : nullptr;
  auto room = roomPath.empty() ? nullptr : std::make_shared<Room>(roomPath);
  std::lock_guard lock(m_mutex);
  m_speech = std::move(speech);
  m_playRoom = std::move(room);
}

void ComputerAudio::hear(const std::string &roomPath, double gain, int delayMs)
{
  auto room = roomPath.empty() ? nullptr : std::make_shared<Room>(roomPath);
  std::lock_guard lock(m_mutex);
  m_hearRoom = std::move(room);
  m_echoGain = gain;
  m_echoDelayFrames = static_cast<std::int64_t>(delayMs) * kRate / 1000;
}

void ComputerAudio::speak(const AudioIOThread::Cycle &cycle, std::span<float> samples)
{
  std::shared_ptr<Room> room;
  double gain = 0;
  std::int64_t delay = 0;
  {
    // A burst asked for is the sound that starts with this cycle.
    std::lock_guard lock(m_mutex);
    const bool started = m_signal.fill(cycle.index * AudioIOThread::kCycleFrames, samples);
    if (started && m_burstAsked) {
      m_burstAsked = false;
      m_report({{"type", "burst"}, {"startNs", static_cast<double>(cycle.startNs)}});
    }
    room = m_hearRoom;
    gain = m_echoGain;
    delay = m_echoDelayFrames;
  }
  if (room) {
    // The echo: a direct path and two reflections, 2.5 ms and 7 ms behind it.
    struct Tap
    {
      std::int64_t frames;
      double gain;
    };
    static constexpr Tap kPath[] = {{0, 1.0}, {120, 0.35}, {336, 0.12}};
    const std::int64_t first = Room::frameAt(cycle.startNs) - delay;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      double echo = 0;
      for (const Tap &tap : kPath) {
        echo += tap.gain * room->heard(first + static_cast<std::int64_t>(i) - tap.frames);
      }
      samples[i] += static_cast<float>(gain * echo);
    }
  }
  m_microphoneEnergy += voice_signals::energy(samples);
}

sys::OSStatus ComputerAudio::playSpeech(sys::AudioObjectID, const sys::AudioTimeStamp *,
                                        const sys::AudioBufferList *, const sys::AudioTimeStamp *,
                                        sys::AudioBufferList *outputData, const sys::AudioTimeStamp *,
                                        void *clientData)
{
  auto &audio = *static_cast<ComputerAudio *>(clientData);
  if (outputData == nullptr || outputData->mNumberBuffers == 0) {
    return 0;
  }
  sys::AudioBuffer &buffer = sys::bufferAt(*outputData, 0);
  auto *out = static_cast<float *>(buffer.mData);
  const std::uint32_t channels = std::max<std::uint32_t>(buffer.mNumberChannels, 1);
  const std::size_t frames = buffer.mDataByteSize / sizeof(float) / channels;
  std::shared_ptr<const std::vector<float>> speech;
  {
    std::lock_guard lock(audio.m_mutex);
    speech = audio.m_speech;
  }
  if (!speech) {
    std::memset(out, 0, buffer.mDataByteSize);
    return 0;
  }
  if (speech.get() != audio.m_speechPlayed) {
    audio.m_speechPlayed = speech.get();
    audio.m_speechAt = 0;
  }
  // The same sound on every channel.
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      out[f * channels + c] = (*speech)[audio.m_speechAt];
    }
    audio.m_speechAt = (audio.m_speechAt + 1) % speech->size();
  }
  return 0;
}

void ComputerAudio::hear(const AudioIOThread::Cycle &cycle, std::span<const float> heard,
                         std::span<const float> played)
{
  std::shared_ptr<Room> room;
  {
    std::lock_guard lock(m_mutex);
    room = m_playRoom;
    if (m_recordFramesAsked > 0 && m_recordFrames == 0) {
      m_recordFrames = m_recordFramesAsked;
      m_recordFramesAsked = 0;
      m_recording = {cycle.startNs, {}, 0};
      m_speakersEnergy = 0;
      m_microphoneEnergy = 0;
    }
  }
  // What the speakers played sounds in the room (both channels alike).
  if (room && played.size() == 2 * heard.size()) {
    std::vector<float> mono(heard.size());
    for (std::size_t i = 0; i < mono.size(); ++i) {
      mono[i] = 0.5f * (played[2 * i] + played[2 * i + 1]);
    }
    room->play(Room::frameAt(cycle.startNs), mono);
  }
  if (m_recordFrames > 0) {
    m_recording.maxLateNs = std::max(m_recording.maxLateNs, cycle.lateNs);
    m_recording.samples.insert(m_recording.samples.end(), heard.begin(), heard.end());
    m_speakersEnergy += voice_signals::energy(played) / 2;
    if (static_cast<std::int64_t>(m_recording.samples.size()) >= m_recordFrames) {
      const auto frames = static_cast<double>(m_recording.samples.size());
      m_recording.samples.resize(static_cast<std::size_t>(m_recordFrames));
      m_recording.speakersRms = std::sqrt(m_speakersEnergy / frames);
      m_recording.microphoneRms = std::sqrt(m_microphoneEnergy / frames);
      m_recordFrames = 0;
      m_recorded(std::move(m_recording));
      m_recording = {};
    }
  }
}

} // namespace audio_host
