#pragma once

// The sound of one simulated computer, run in real time: a built-in microphone (48 kHz mono)
// and speakers, the TolvaneAudio driver installed, the microphone permission granted, and an IO
// thread that steps every device once every 10 ms of CLOCK_MONOTONIC.
//
// Block n of every device covers the monotonic interval [t0 + n * 10 ms, t0 + (n + 1) * 10 ms),
// t0 being the time the thread started, and runs once that interval has ended: a thread woken
// late runs the blocks it owes one after the other, so every stream stays continuous. Before
// each block the simulated host clock is set to the end of its interval (the cycles themselves
// leave the clock alone), and between the blocks it follows real time in 1 ms steps, never past
// the end of the next block: the clock keeps up with real time and never runs backwards.
//
// Each block feeds the microphone from the test signal, plays the driver's bridge and the
// speakers and captures the driver's microphone, which hears what the bridge played one block
// earlier. A sample's time is that of its block plus its index over 48 kHz.

#include <QJsonObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio_host {

class ComputerAudio
{
public:
  static constexpr int kRate = 48000;
  static constexpr int kBlockFrames = 480;
  static constexpr std::int64_t kBlockNs = 10'000'000;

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

  // The microphone's signal from the next block on: silence, a steady sine, or one tone burst
  // (reported as {"type":"burst","startNs":...}, the time of its first sample) followed by
  // silence.
  void silence();
  void sine(double frequency, double amplitude);
  void burst(double frequency, double amplitude, int milliseconds);
  // Records the driver's microphone for that long, from the next block on.
  void record(int milliseconds);

private:
  enum class Signal { Silence, Sine, Burst };
  void run();
  void block(std::int64_t index);
  void generate(std::int64_t index, std::vector<float> &samples);

  std::uint32_t m_microphone = 0;
  std::uint32_t m_speakers = 0;
  std::uint32_t m_bridge = 0;
  std::uint32_t m_driverMicrophone = 0;

  Report m_report;
  Recorded m_recorded;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::int64_t m_startNs = 0;
  std::uint64_t m_startTicks = 0;

  // The signal and recording orders, taken by the IO thread at the start of a block.
  std::mutex m_mutex;
  Signal m_signal = Signal::Silence;
  double m_frequency = 0;
  double m_amplitude = 0;
  std::int64_t m_burstFrames = 0;
  bool m_burstAsked = false;
  std::int64_t m_recordFramesAsked = 0;

  // IO thread only.
  std::int64_t m_burstStart = -1;
  std::int64_t m_burstEnd = -1;
  Recording m_recording;
  std::int64_t m_recordFrames = 0;
};

} // namespace audio_host
