#pragma once

// The sound of one simulated computer, run in real time as a program's simulated Mac runs it
// (standin/audio/AudioIOThread.h): the built-in microphone and speakers, the TolvaneAudio driver
// installed, the microphone permission granted; the microphone's signal and the recordings of
// the driver's microphone are set by the host's commands instead of a scenario.
//
// The room (Room.h): the speakers may play speech-like sound, as another program on the
// computer would (an IO callback of its own on the speakers), and what they play may sound into
// a room; the microphone may hear a room, this computer's own or one that another computer plays
// into, through an echo path of a given delay and gain, added to its signal.

#include "gui/audio/sys/CoreAudio.h"
#include "standin/audio/AudioIOThread.h"
#include "standin/audio/MicrophoneSignal.h"

#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio_host {

class Room;

class ComputerAudio
{
public:
  static constexpr int kRate = brimlock::standin::AudioIOThread::kRate;

  // What the driver's microphone gave during a recording: samples from startNs on; and how late
  // the thread woke at worst meanwhile (on a busy machine the product's own threads, which have
  // no real-time priority, are late too, and what they play may then have gaps).
  struct Recording
  {
    std::int64_t startNs = 0;
    std::vector<float> samples;
    std::int64_t maxLateNs = 0;
    // Meanwhile, the RMS of what the speakers played (both channels) and of what the microphone
    // captured.
    double speakersRms = 0;
    double microphoneRms = 0;
  };
  // Called on the IO thread: a report line, and a recording once it is complete.
  using Report = std::function<void(const QJsonObject &)>;
  using Recorded = std::function<void(Recording)>;

  // Sets up the devices and the driver (std::runtime_error when the driver does not load).
  ComputerAudio(const std::string &driverPath, const std::string &driverInfoPlist);
  // Stops the thread and empties the simulated audio system.
  ~ComputerAudio();
  ComputerAudio(const ComputerAudio &) = delete;
  ComputerAudio &operator=(const ComputerAudio &) = delete;

  void start(Report report, Recorded recorded);
  void stop();

  // The microphone's signal from the next cycle on: silence, a steady sine, or one tone burst
  // (reported as {"type":"burst","startNs":...}, the time of its first sample) followed by
  // silence.
  void silence();
  void sine(double frequency, double amplitude);
  void burst(double frequency, double amplitude, int milliseconds);
  // Records the driver's microphone for that long, from the next cycle on.
  void record(int milliseconds);
  // From the next cycle on, the speakers play speech-like sound of that RMS (0: nothing), and
  // what they play sounds into the room of that file (none when empty).
  void speakers(double rms, const std::string &roomPath);
  // From the next cycle on, the microphone hears the room of that file (none when empty) through
  // an echo path that starts delayMs later and sounds at the gain given.
  void hear(const std::string &roomPath, double gain, int delayMs);

private:
  void speak(const brimlock::standin::AudioIOThread::Cycle &cycle, std::span<float> samples);
  void hear(const brimlock::standin::AudioIOThread::Cycle &cycle, std::span<const float> heard,
            std::span<const float> played);
  // The other program's IO callback on the speakers.
  static brimlock::audio::sys::OSStatus playSpeech(brimlock::audio::sys::AudioObjectID device,
                                                   const brimlock::audio::sys::AudioTimeStamp *now,
                                                   const brimlock::audio::sys::AudioBufferList *inputData,
                                                   const brimlock::audio::sys::AudioTimeStamp *inputTime,
                                                   brimlock::audio::sys::AudioBufferList *outputData,
                                                   const brimlock::audio::sys::AudioTimeStamp *outputTime,
                                                   void *clientData);

  brimlock::standin::AudioIOThread::Devices m_devices;
  brimlock::standin::MicrophoneSignal m_signal{kRate};
  std::unique_ptr<brimlock::standin::AudioIOThread> m_io;
  Report m_report;
  Recorded m_recorded;

  // The orders, taken by the IO thread at the start of a cycle.
  std::mutex m_mutex;
  bool m_burstAsked = false;
  std::int64_t m_recordFramesAsked = 0;
  std::shared_ptr<const std::vector<float>> m_speech;
  std::shared_ptr<Room> m_playRoom;
  std::shared_ptr<Room> m_hearRoom;
  double m_echoGain = 0;
  std::int64_t m_echoDelayFrames = 0;

  brimlock::audio::sys::AudioDeviceIOProcID m_speechProc = nullptr;

  // IO thread only.
  Recording m_recording;
  std::int64_t m_recordFrames = 0;
  double m_speakersEnergy = 0;
  double m_microphoneEnergy = 0;
  std::size_t m_speechAt = 0;
  const std::vector<float> *m_speechPlayed = nullptr;
};

} // namespace audio_host
