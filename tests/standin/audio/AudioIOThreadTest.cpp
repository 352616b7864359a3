// The simulated audio system in real time, as programs get it: the IO thread hands every device's
// callbacks buffers of the platform's 512 frames with sample and host times that move on by
// exactly one cycle each time, the microphone gives what was spoken into it, and the driver's
// virtual microphone gives back what the bridge played as one stream without a gap; the IO
// thread runs real-time from its first cycle, and a thread that asks for time-constraint
// scheduling runs real-time below it.

#include "standin/audio/AudioIOThread.h"
#include "gui/audio/sys/CaptureAuthorization.h"
#include "gui/audio/sys/CoreAudio.h"
#include "gui/audio/sys/ThreadPolicy.h"
#include "standin/audio/HostClock.h"
#include "standin/audio/SimulatedAudioSystem.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

namespace sys = brimlock::audio::sys;
using brimlock::standin::AudioIOThread;
using brimlock::standin::HostClock;
using brimlock::standin::SimulatedAudioSystem;

struct Call
{
  std::uint32_t frames = 0;
  std::uint32_t flags = 0;
  double sampleTime = 0;
  std::uint64_t hostTime = 0;
  std::vector<float> samples;
};

struct Seen
{
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> microphone;
  std::vector<Call> bridge;
  std::vector<float> virtualMicrophone;
  std::uint64_t rampAt = 0;
};

sys::OSStatus microphoneProc(sys::AudioObjectID, const sys::AudioTimeStamp *,
                             const sys::AudioBufferList *input, const sys::AudioTimeStamp *time,
                             sys::AudioBufferList *, const sys::AudioTimeStamp *, void *data)
{
  auto &seen = *static_cast<Seen *>(data);
  const sys::AudioBuffer &buffer = sys::bufferAt(*input, 0);
  const auto *samples = static_cast<const float *>(buffer.mData);
  std::lock_guard lock(seen.mutex);
  seen.microphone.push_back({static_cast<std::uint32_t>(buffer.mDataByteSize / sizeof(float)), time->mFlags,
                             time->mSampleTime, time->mHostTime,
                             std::vector<float>(samples, samples + buffer.mDataByteSize / sizeof(float))});
  return 0;
}

// Plays a ramp that rises by 1e-5 a frame into the bridge.
sys::OSStatus bridgeProc(sys::AudioObjectID, const sys::AudioTimeStamp *, const sys::AudioBufferList *,
                         const sys::AudioTimeStamp *, sys::AudioBufferList *output,
                         const sys::AudioTimeStamp *time, void *data)
{
  auto &seen = *static_cast<Seen *>(data);
  sys::AudioBuffer &buffer = sys::bufferAt(*output, 0);
  auto *samples = static_cast<float *>(buffer.mData);
  const std::uint32_t frames = buffer.mDataByteSize / sizeof(float);
  std::lock_guard lock(seen.mutex);
  for (std::uint32_t i = 0; i < frames; ++i) {
    samples[i] = static_cast<float>(++seen.rampAt) * 1e-5f;
  }
  seen.bridge.push_back({frames, time->mFlags, time->mSampleTime, time->mHostTime, {}});
  return 0;
}

TEST(AudioIOThread, RunsEveryDeviceInPlatformCyclesAndTheDriverGivesBackTheBridgeWithoutAGap)
{
  SimulatedAudioSystem::reset();
  SimulatedAudioSystem::setCyclesMoveClock(false);
  const SimulatedAudioSystem::BuiltInDevices builtIn = SimulatedAudioSystem::addBuiltInDevices();
  SimulatedAudioSystem::installDriver({TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST});
  const AudioIOThread::Devices devices{builtIn.microphone, builtIn.speakers,
                                       SimulatedAudioSystem::deviceByUid("app.tolvane.audio-bridge"),
                                       SimulatedAudioSystem::deviceByUid("app.tolvane.microphone")};
  ASSERT_NE(devices.bridge, 0u);

  Seen seen;
  sys::AudioDeviceIOProcID microphoneId = nullptr;
  sys::AudioDeviceIOProcID bridgeId = nullptr;
  ASSERT_EQ(sys::audioDeviceCreateIOProcID(devices.microphone, &microphoneProc, &seen, microphoneId), 0);
  ASSERT_EQ(sys::audioDeviceStart(devices.microphone, microphoneId), 0);
  ASSERT_EQ(sys::audioDeviceCreateIOProcID(devices.bridge, &bridgeProc, &seen, bridgeId), 0);
  ASSERT_EQ(sys::audioDeviceStart(devices.bridge, bridgeId), 0);
  const std::uint32_t unmuted = 0;
  ASSERT_EQ(sys::audioObjectSetPropertyData(devices.driverMicrophone,
                                            {sys::fourCC("tvmu"), sys::kAudioObjectPropertyScopeGlobal, 0},
                                            sizeof unmuted, &unmuted),
            0);

  constexpr std::size_t kCycles = 30;
  AudioIOThread io(
      devices,
      [](const AudioIOThread::Cycle &cycle, std::span<float> samples) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
          samples[i] = static_cast<float>(cycle.index) + static_cast<float>(i) / 1024.0f;
        }
      },
      [&seen](const AudioIOThread::Cycle &, std::span<const float> heard, std::span<const float>) {
        std::lock_guard lock(seen.mutex);
        seen.virtualMicrophone.insert(seen.virtualMicrophone.end(), heard.begin(), heard.end());
        seen.changed.notify_all();
      });
  io.start();
  {
    std::unique_lock lock(seen.mutex);
    ASSERT_TRUE(seen.changed.wait_for(lock, std::chrono::seconds(60), [&] {
      return seen.virtualMicrophone.size() >= kCycles * AudioIOThread::kCycleFrames;
    }));
  }
  io.stop();
  sys::audioDeviceStop(devices.microphone, microphoneId);
  sys::audioDeviceStop(devices.bridge, bridgeId);

  // 24 MHz ticks: 500 a frame, 256,000 a cycle.
  const std::uint64_t cycleTicks =
      AudioIOThread::kCycleFrames * HostClock::ticksPerSecond() / AudioIOThread::kRate;
  ASSERT_GE(seen.microphone.size(), kCycles);
  for (std::size_t n = 0; n < seen.microphone.size(); ++n) {
    SCOPED_TRACE(n);
    const Call &call = seen.microphone[n];
    EXPECT_EQ(call.frames, AudioIOThread::kCycleFrames);
    EXPECT_EQ(call.flags & (sys::kAudioTimeStampSampleTimeValid | sys::kAudioTimeStampHostTimeValid),
              sys::kAudioTimeStampSampleTimeValid | sys::kAudioTimeStampHostTimeValid);
    EXPECT_EQ(call.sampleTime, static_cast<double>(n * AudioIOThread::kCycleFrames));
    if (n > 0) {
      EXPECT_EQ(call.hostTime - seen.microphone[n - 1].hostTime, cycleTicks);
    }
    EXPECT_EQ(call.samples[0], static_cast<float>(n));
    EXPECT_EQ(call.samples[511], static_cast<float>(n) + 511.0f / 1024.0f);
  }
  for (std::size_t n = 1; n < seen.bridge.size(); ++n) {
    EXPECT_EQ(seen.bridge[n].sampleTime - seen.bridge[n - 1].sampleTime, AudioIOThread::kCycleFrames) << n;
  }
  // Once the ramp comes through it rises by one step a frame to the end: nothing lost or doubled.
  const std::vector<float> &heard = seen.virtualMicrophone;
  std::size_t first = 0;
  while (first < heard.size() && heard[first] == 0.0f) {
    ++first;
  }
  ASSERT_LT(first, 4 * AudioIOThread::kCycleFrames) << "the bridge never came through";
  for (std::size_t i = first + 1; i < heard.size(); ++i) {
    ASSERT_NEAR(heard[i] - heard[i - 1], 1e-5f, 1e-7f) << "frame " << i;
  }
  SimulatedAudioSystem::reset();
}

struct Scheduling
{
  int policy = -1;
  int priority = -1;
};

Scheduling schedulingOfThisThread()
{
  Scheduling scheduling;
  sched_param parameters{};
  if (::pthread_getschedparam(::pthread_self(), &scheduling.policy, &parameters) == 0) {
    scheduling.priority = parameters.sched_priority;
  }
  return scheduling;
}

// Audio threads keep their time on a busy machine, as on the platform: the devices' IO thread
// from its first cycle on, and the audio work that asks for time-constraint scheduling just
// below it, never above.
TEST(AudioThreads, RunRealTimeWithTheDevicesAboveTheAudioWork)
{
  if (::geteuid() != 0) {
    GTEST_SKIP() << "real-time scheduling needs root";
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Scheduling> io;
  AudioIOThread thread({},
                       [&](const AudioIOThread::Cycle &, std::span<float>) {
                         std::lock_guard lock(mutex);
                         if (!io) {
                           io = schedulingOfThisThread();
                           changed.notify_all();
                         }
                       },
                       {});
  thread.start();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return io.has_value(); }));
  }
  thread.stop();
  EXPECT_EQ(io->policy, SCHED_FIFO);

  int result = -1;
  Scheduling work;
  std::thread([&] {
    result = sys::threadPolicySetTimeConstraint({10'000'000, 2'000'000, 10'000'000, true});
    work = schedulingOfThisThread();
  }).join();
  EXPECT_EQ(result, sys::kKernSuccess);
  EXPECT_EQ(work.policy, SCHED_RR);
  EXPECT_GT(work.priority, 0);
  EXPECT_LT(work.priority, io->priority);
}

TEST(AudioThreads, AnImpossibleTimeConstraintIsRefusedAndChangesNothing)
{
  struct Case
  {
    const char *what;
    sys::ThreadTimeConstraintPolicy policy;
  };
  for (const Case &c : {Case{"no computation", {10, 0, 10, true}},
                        Case{"more computation than the constraint allows", {10, 6, 5, true}},
                        Case{"a constraint beyond the period", {10, 2, 11, true}}}) {
    SCOPED_TRACE(c.what);
    int result = -1;
    Scheduling after;
    std::thread([&] {
      result = sys::threadPolicySetTimeConstraint(c.policy);
      after = schedulingOfThisThread();
    }).join();
    EXPECT_NE(result, sys::kKernSuccess);
    EXPECT_EQ(after.policy, SCHED_OTHER);
  }
}

} // namespace
