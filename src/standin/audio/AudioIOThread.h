#pragma once

// The simulated audio system's IO in real time, as a Mac's audio server runs it: a thread of its
// own steps the built-in microphone and speakers and the driver's two devices in cycles of 512
// frames at 48 kHz (the platform's IO buffer size), one cycle every 10.67 ms of CLOCK_MONOTONIC.
//
// Cycle n covers the monotonic interval [t0 + n * 512 / 48 kHz, t0 + (n + 1) * 512 / 48 kHz),
// t0 being the time the thread started, and runs once that interval has ended: a thread woken
// late runs the cycles it owes one after the other, so every stream stays continuous. Before
// each cycle the simulated host clock is set to the end of its interval, counted in whole
// frames (the cycles themselves leave the clock alone), and between the cycles it follows real
// time, never past the end of the next cycle (HostClock::follow): the clock keeps up with real
// time and never runs backwards, and the thread wakes once a cycle. Once the thread has stopped
// the clock stands still. The system must not move the clock itself meanwhile
// (SimulatedAudioSystem::setCyclesMoveClock(false)).
//
// Each cycle feeds the microphone with what the caller fills in, plays the driver's bridge and
// the speakers and captures the driver's microphone, which hears what the bridge played one
// cycle earlier; the caller gets what the driver's microphone and the speakers gave. A device
// that is missing (0) is left out. A sample's time is that of its cycle plus its index over
// 48 kHz.

#include "standin/audio/SimulatedAudioSystem.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>

namespace brimlock::standin {

class AudioIOThread
{
public:
  static constexpr int kRate = 48000;
  static constexpr std::uint32_t kCycleFrames = 512;
  // The thread's real-time (SCHED_FIFO) priority, above every other audio thread's.
  static constexpr int kPriority = 20;

  struct Devices
  {
    SimulatedAudioSystem::ObjectID microphone = 0;
    SimulatedAudioSystem::ObjectID speakers = 0;
    SimulatedAudioSystem::ObjectID bridge = 0;
    SimulatedAudioSystem::ObjectID driverMicrophone = 0;
  };

  struct Cycle
  {
    std::int64_t index = 0;
    // The CLOCK_MONOTONIC time of its first sample.
    std::int64_t startNs = 0;
    // How late the thread woke for the run of cycles this one belongs to.
    std::int64_t lateNs = 0;
  };

  // Called on the IO thread before a cycle: the microphone's samples (mono) to fill; they are
  // silence unless filled.
  using Speak = std::function<void(const Cycle &, std::span<float> microphone)>;
  // Called on the IO thread after a cycle: what the driver's microphone gave (mono) and the
  // speakers played (stereo, interleaved); empty for a missing device.
  using Hear = std::function<void(const Cycle &, std::span<const float> driverMicrophone,
                                  std::span<const float> speakers)>;

  AudioIOThread(Devices devices, Speak speak, Hear hear);
  // Stops the thread.
  ~AudioIOThread();
  AudioIOThread(const AudioIOThread &) = delete;
  AudioIOThread &operator=(const AudioIOThread &) = delete;

  // Starts the thread; it runs at real-time priority where the process may have it.
  void start();
  // Waits for the running cycle; no cycle runs after.
  void stop();

  // The CLOCK_MONOTONIC time the first cycle starts (set by start).
  std::int64_t startNs() const { return m_startNs; }
  // The CLOCK_MONOTONIC time cycle index starts.
  std::int64_t cycleStartNs(std::int64_t index) const;
  static std::int64_t monotonicNs();

private:
  void run();
  void cycle(const Cycle &cycle);

  Devices m_devices;
  Speak m_speak;
  Hear m_hear;
  std::thread m_thread;
  std::atomic<bool> m_stopping{false};
  std::int64_t m_startNs = 0;
  std::uint64_t m_startTicks = 0;
};

} // namespace brimlock::standin
