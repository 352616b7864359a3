#pragma once

// The sound of one simulated computer, run in real time as a program's simulated Mac runs it
// (standin/audio/AudioIOThread.h): the built-in microphone and speakers, the TolvaneAudio driver
// installed, the microphone permission granted; the microphone's signal and the recordings of
// the driver's microphone are set by the host's commands instead of a scenario.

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

private:
  void speak(const brimlock::standin::AudioIOThread::Cycle &cycle, std::span<float> samples);
  void hear(const brimlock::standin::AudioIOThread::Cycle &cycle, std::span<const float> heard);

  brimlock::standin::AudioIOThread::Devices m_devices;
  brimlock::standin::MicrophoneSignal m_signal{kRate};
  std::unique_ptr<brimlock::standin::AudioIOThread> m_io;
  Report m_report;
  Recorded m_recorded;

  // The orders, taken by the IO thread at the start of a cycle.
  std::mutex m_mutex;
  bool m_burstAsked = false;
  std::int64_t m_recordFramesAsked = 0;

  // IO thread only.
  Recording m_recording;
  std::int64_t m_recordFrames = 0;
};

} // namespace audio_host
