#include "standin/audio/ProgramAudio.h"

#include "standin/ScenarioHook.h"
#include "standin/audio/AudioIOThread.h"
#include "standin/audio/MicrophoneSignal.h"
#include "standin/audio/SimulatedAudioSystem.h"
#include "standin/audio/WavReader.h"
#include "standin/audio/WavWriter.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brimlock::standin {

namespace {

constexpr const char *kBridgeUid = "app.tolvane.audio-bridge";
constexpr const char *kDriverMicrophoneUid = "app.tolvane.microphone";

double micros(std::int64_t ns)
{
  return static_cast<double>(ns / 1000);
}

const char *soundName(MicrophoneSound::Kind kind)
{
  switch (kind) {
  case MicrophoneSound::Kind::Tone:
    return "tone";
  case MicrophoneSound::Kind::Wav:
    return "wav";
  case MicrophoneSound::Kind::Silence:
    break;
  }
  return "silence";
}

// The bundle the build puts beside the program, where a Mac's installer puts it among the audio
// server's plug-ins.
AudioPlugInHost::Bundle bundleBesideProgram()
{
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path contents = program.parent_path() / "TolvaneAudio.driver" / "Contents";
  return {(contents / "MacOS" / "TolvaneAudio").string(), (contents / "Info.plist").string()};
}

class Computer
{
public:
  Computer() : m_signal(AudioIOThread::kRate) {}

  void start()
  {
    const AudioScenario scenario = audioScenario();
    SimulatedAudioSystem::setCyclesMoveClock(false);
    const SimulatedAudioSystem::BuiltInDevices builtIn = SimulatedAudioSystem::addBuiltInDevices();
    AudioIOThread::Devices devices{builtIn.microphone, builtIn.speakers, 0, 0};
    const AudioPlugInHost::Bundle bundle = bundleBesideProgram();
    if (std::filesystem::exists(bundle.executable)) {
      try {
        SimulatedAudioSystem::installDriver(bundle);
        devices.bridge = SimulatedAudioSystem::deviceByUid(kBridgeUid);
        devices.driverMicrophone = SimulatedAudioSystem::deviceByUid(kDriverMicrophoneUid);
      } catch (const std::exception &error) {
        fail(std::string("the audio driver did not load: ") + error.what());
      }
    }
    switch (scenario.permission) {
    case AudioScenario::Permission::Granted:
      SimulatedAudioSystem::answerAccessRequests(true);
      break;
    case AudioScenario::Permission::Denied:
      SimulatedAudioSystem::answerAccessRequests(false);
      break;
    case AudioScenario::Permission::Unanswered:
      break;
    }
    m_virtualMicrophone = openRecording(scenario.recordVirtualMicrophone, 1);
    m_speakers = openRecording(scenario.recordSpeakers, 2);

    setMicrophone(scenario.microphone);
    followMicrophoneScenario([this](const MicrophoneSound &sound) { setMicrophone(sound); });

    m_io = std::make_unique<AudioIOThread>(
        devices,
        [this](const AudioIOThread::Cycle &cycle, std::span<float> samples) { speak(cycle, samples); },
        [this](const AudioIOThread::Cycle &, std::span<const float> heard, std::span<const float> played) {
          hear(heard, played);
        });
    {
      // The start comes first in the record, before the first cycle's sound.
      std::lock_guard lock(m_mutex);
      m_io->start();
      m_notes.push_back({{"event", "audio"},
                         {"clock", micros(m_io->startNs())},
                         {"rate", AudioIOThread::kRate},
                         {"cycleFrames", static_cast<int>(AudioIOThread::kCycleFrames)},
                         {"driver", devices.bridge != 0}});
    }
    m_writer = std::thread([this] { writeLoop(); });
  }

  void stop()
  {
    if (m_io) {
      m_io->stop();
    }
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable()) {
      m_writer.join();
    }
  }

private:
  std::unique_ptr<WavWriter> openRecording(const std::string &path, int channels)
  {
    if (path.empty()) {
      return nullptr;
    }
    auto writer = std::make_unique<WavWriter>(path, AudioIOThread::kRate, channels);
    if (!writer->isOpen()) {
      fail(writer->error());
      return nullptr;
    }
    return writer;
  }

  // A WAV file is read here, on the hook's thread, never on the IO thread.
  void setMicrophone(const MicrophoneSound &sound)
  {
    WavSound wav;
    MicrophoneSound::Kind kind = sound.kind;
    if (kind == MicrophoneSound::Kind::Wav) {
      wav = readWav(sound.wav, AudioIOThread::kRate);
      if (!wav.error.empty()) {
        fail("the microphone hears silence: " + wav.error);
        kind = MicrophoneSound::Kind::Silence;
      }
    }
    {
      std::lock_guard lock(m_mutex);
      m_soundName = soundName(kind);
    }
    switch (kind) {
    case MicrophoneSound::Kind::Silence:
      m_signal.silence();
      break;
    case MicrophoneSound::Kind::Tone:
      m_signal.tone(sound.frequency, std::pow(10.0, sound.level / 20.0),
                    static_cast<std::int64_t>(std::llround(sound.seconds * AudioIOThread::kRate)));
      break;
    case MicrophoneSound::Kind::Wav:
      m_signal.play(std::move(wav.samples), sound.loop);
      break;
    }
  }

  void speak(const AudioIOThread::Cycle &cycle, std::span<float> samples)
  {
    if (m_signal.fill(cycle.index * AudioIOThread::kCycleFrames, samples)) {
      std::lock_guard lock(m_mutex);
      m_notes.push_back({{"event", "microphone"}, {"sound", m_soundName}, {"clock", micros(cycle.startNs)}});
    }
  }

  void hear(std::span<const float> heard, std::span<const float> played)
  {
    std::lock_guard lock(m_mutex);
    if (m_virtualMicrophone) {
      m_heard.insert(m_heard.end(), heard.begin(), heard.end());
    }
    if (m_speakers) {
      m_played.insert(m_played.end(), played.begin(), played.end());
    }
  }

  void note(QJsonObject line)
  {
    std::lock_guard lock(m_mutex);
    m_notes.push_back(std::move(line));
  }

  void fail(const std::string &message)
  {
    std::fprintf(stderr, "standin audio: %s\n", message.c_str());
    note({{"event", "audioError"}, {"message", QString::fromStdString(message)}});
  }

  void writeLoop()
  {
    bool stopping = false;
    while (!stopping) {
      std::vector<float> heard;
      std::vector<float> played;
      std::vector<QJsonObject> notes;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stopping; });
        stopping = m_stopping;
        heard.swap(m_heard);
        played.swap(m_played);
        notes.swap(m_notes);
      }
      for (const QJsonObject &line : notes) {
        writeScenarioRecord(line);
      }
      write(m_virtualMicrophone.get(), heard);
      write(m_speakers.get(), played);
    }
  }

  void write(WavWriter *writer, const std::vector<float> &samples)
  {
    if (writer == nullptr || samples.empty()) {
      return;
    }
    const bool failed = !writer->error().empty();
    writer->append(samples);
    writer->flush();
    if (!failed && !writer->error().empty()) {
      std::fprintf(stderr, "standin audio: %s\n", writer->error().c_str());
      writeScenarioRecord({{"event", "audioError"}, {"message", QString::fromStdString(writer->error())}});
    }
  }

  MicrophoneSignal m_signal;
  std::unique_ptr<AudioIOThread> m_io;
  std::unique_ptr<WavWriter> m_virtualMicrophone;
  std::unique_ptr<WavWriter> m_speakers;
  std::thread m_writer;

  // What the IO and hook threads hand the writer.
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::vector<float> m_heard;
  std::vector<float> m_played;
  std::vector<QJsonObject> m_notes;
  QString m_soundName = QStringLiteral("silence");
};

// Never destroyed: its threads are stopped at exit, before the simulated system they use goes.
Computer *g_computer = nullptr;

} // namespace

void ProgramAudio::start()
{
  g_computer = new Computer;
  g_computer->start();
  std::atexit([] { g_computer->stop(); });
}

} // namespace brimlock::standin
