// The two devices run on one timeline: what the bridge is given at output sample time T, the
// microphone records at input sample time T + 1024, as long as the bridge is played, unmuted and
// fed; otherwise the microphone records silence. The IO entries stay within what a real-time
// thread may do.

#include "DriverFixture.h"
#include "standin/audio/CoreFoundationObjects.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace driver_test {
namespace {

constexpr sys::OSStatus kNope = sys::kAudioHardwareIllegalOperationError;
constexpr sys::OSStatus kUnsupported = sys::kAudioHardwareUnsupportedOperationError;
// The stand-in's clock runs at 24 MHz: 500 ticks a frame, 6,000,000 ticks a quarter second.
constexpr std::uint64_t kTicksPerFrame = 500;
constexpr std::uint64_t kQuarterSecond = 6'000'000;

std::vector<float> ramp(std::uint32_t count, float from = 0.001f)
{
  std::vector<float> samples(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    samples[i] = from + static_cast<float>(i) / 1024.0f;
  }
  return samples;
}

class DriverIO : public DriverTest
{
protected:
  // Both devices playing, the microphone unmuted: what the GUI program sets up.
  void startBoth()
  {
    ASSERT_EQ(host->startIO(kMicrophone), 0);
    ASSERT_EQ(host->startIO(kBridge), 0);
    ASSERT_EQ(writeU32(kMicrophone, "tvmu", 0), 0);
  }

  sys::OSStatus writeBridge(double sampleTime, std::vector<float> samples)
  {
    const AudioPlugInHost::CycleResult result =
        host->ioCycle(kBridge, kBridgeStream, kWrite, sampleTime, samples);
    EXPECT_TRUE(result.willDo);
    return result.status;
  }

  // What the microphone records in one cycle; the buffer starts out full of noise.
  std::vector<float> readMicrophone(double sampleTime, std::uint32_t frames, sys::OSStatus expected = 0,
                                    bool valid = true)
  {
    std::vector<float> samples(frames, 9.0f);
    const AudioPlugInHost::CycleResult result =
        host->ioCycle(kMicrophone, kMicrophoneStream, kRead, sampleTime, samples, valid);
    EXPECT_TRUE(result.willDo);
    EXPECT_EQ(result.status, expected);
    return samples;
  }

  sys::OSStatus doIO(sys::AudioObjectID device, sys::AudioObjectID stream, std::uint32_t operation,
                     std::uint32_t frames, const sys::AudioServerPlugInIOCycleInfo *cycle, void *buffer)
  {
    return host->entries().DoIOOperation(host->driver(), device, stream, 0, operation, frames, cycle, buffer,
                                         nullptr);
  }
};

TEST_F(DriverIO, aRampPlayedIntoTheBridgeIsRecorded1024FramesLater)
{
  startBoth();
  const std::vector<float> played = ramp(512);
  ASSERT_EQ(writeBridge(4096.0, played), 0);
  EXPECT_EQ(readMicrophone(5120.0, 512), played);
  // Half a cycle off: the second half of the ramp, then frames nobody wrote.
  std::vector<float> expected(played.begin() + 256, played.end());
  expected.resize(512, 0.0f);
  EXPECT_EQ(readMicrophone(5120.0 + 256, 512), expected);
}

struct SilenceCase
{
  std::string name;
  std::function<void(DriverIO &, AudioPlugInHost &)> after;
  bool live;
};

class DriverSilence : public DriverIO, public ::testing::WithParamInterface<SilenceCase>
{
};

// A ramp is played at 4096; then something happens, and the microphone reads at 5120.
TEST_P(DriverSilence, theMicrophoneRecordsTheBridgeOnlyWhileItIsLive)
{
  startBoth();
  const std::vector<float> played = ramp(512);
  ASSERT_EQ(writeBridge(4096.0, played), 0);
  GetParam().after(*this, *host);
  const std::vector<float> recorded = readMicrophone(5120.0, 512);
  EXPECT_EQ(recorded, GetParam().live ? played : std::vector<float>(512, 0.0f));
}

INSTANTIATE_TEST_SUITE_P(
    IO, DriverSilence,
    ::testing::Values(
        SilenceCase{"nothingElse", [](DriverIO &, AudioPlugInHost &) {}, true},
        SilenceCase{"justUnderAQuarterSecondLater",
                    [](DriverIO &, AudioPlugInHost &) { HostClock::advance(kQuarterSecond - 1); }, true},
        SilenceCase{"aQuarterSecondWithoutABridgeWrite",
                    [](DriverIO &, AudioPlugInHost &) { HostClock::advance(kQuarterSecond); }, false},
        SilenceCase{"muted",
                    [](DriverIO &t, AudioPlugInHost &) { EXPECT_EQ(t.writeU32(kMicrophone, "tvmu", 1), 0); },
                    false},
        // Unmuting flushes too: nothing from before reaches a newly unmuted microphone.
        SilenceCase{"mutedAndUnmutedAgain",
                    [](DriverIO &t, AudioPlugInHost &) {
                      EXPECT_EQ(t.writeU32(kMicrophone, "tvmu", 1), 0);
                      EXPECT_EQ(t.writeU32(kMicrophone, "tvmu", 0), 0);
                    },
                    false},
        SilenceCase{"flushed",
                    [](DriverIO &t, AudioPlugInHost &) { EXPECT_EQ(t.writeU32(kMicrophone, "tvfl", 0), 0); },
                    false},
        SilenceCase{"theBridgeStopped",
                    [](DriverIO &, AudioPlugInHost &h) { EXPECT_EQ(h.stopIO(kBridge), 0); }, false},
        // The last player's stop mutes: a new start alone does not bring the sound back.
        SilenceCase{"theBridgeStoppedTwiceAndStartedAgain",
                    [](DriverIO &t, AudioPlugInHost &h) {
                      EXPECT_EQ(h.stopIO(kBridge), 0);
                      EXPECT_EQ(h.stopIO(kBridge), 0);
                      EXPECT_EQ(h.startIO(kBridge), 0);
                      EXPECT_EQ(t.readU32(kMicrophone, "tvmu"), 1u);
                    },
                    false},
        SilenceCase{"oneOfTwoPlayersStopped",
                    [](DriverIO &, AudioPlugInHost &h) {
                      EXPECT_EQ(h.startIO(kBridge), 0);
                      EXPECT_EQ(h.stopIO(kBridge), 0);
                    },
                    true},
        SilenceCase{"reinitialised", [](DriverIO &, AudioPlugInHost &h) { EXPECT_EQ(h.initialize(), 0); },
                    false}),
    [](const ::testing::TestParamInfo<SilenceCase> &info) { return info.param.name; });

TEST_F(DriverIO, theBridgeWritesEvenWhileNobodyListens)
{
  // Unmuting needs the bridge to be played; the write itself does not.
  ASSERT_EQ(writeBridge(4096.0, ramp(512)), 0);
  ASSERT_EQ(host->startIO(kBridge), 0);
  ASSERT_EQ(writeU32(kMicrophone, "tvmu", 0), 0);
  EXPECT_EQ(readMicrophone(5120.0, 512), std::vector<float>(512, 0.0f)) << "the unmute flushed the ring";
  ASSERT_EQ(writeBridge(4096.0, ramp(512)), 0);
  EXPECT_EQ(readMicrophone(5120.0, 512), ramp(512)) << "the microphone need not be started to be read";
}

TEST_F(DriverIO, theFirst1024FramesOfTheTimelineAreSilent)
{
  startBoth();
  ASSERT_EQ(writeBridge(0.0, ramp(512)), 0);
  EXPECT_EQ(readMicrophone(1000.0, 512), std::vector<float>(512, 0.0f));
  EXPECT_EQ(readMicrophone(1024.0, 512), ramp(512));
}

TEST_F(DriverIO, aMicrophoneCycleWithoutAValidSampleTimeRecordsSilenceAndFails)
{
  startBoth();
  ASSERT_EQ(writeBridge(4096.0, ramp(512)), 0);
  EXPECT_EQ(readMicrophone(5120.0, 512, kNope, false), std::vector<float>(512, 0.0f));
}

TEST_F(DriverIO, aBridgeCycleWithoutAUsableOutputTimeWritesNothing)
{
  startBoth();
  ASSERT_EQ(writeBridge(4096.0, ramp(512)), 0);
  for (const double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 9223372036854775808.0}) {
    std::vector<float> samples = ramp(512, 0.5f);
    EXPECT_EQ(host->ioCycle(kBridge, kBridgeStream, kWrite, bad, samples).status, kNope) << bad;
  }
  std::vector<float> samples = ramp(512, 0.5f);
  EXPECT_EQ(host->ioCycle(kBridge, kBridgeStream, kWrite, 4608.0, samples, false).status, kNope);

  std::vector<float> expected = ramp(512);
  expected.resize(1024, 0.0f);
  EXPECT_EQ(readMicrophone(5120.0, 1024), expected);
  // A refused write does not count as feeding the bridge.
  HostClock::advance(kQuarterSecond);
  EXPECT_EQ(writeBridge(9223372036854775808.0, ramp(512)), kNope);
  EXPECT_EQ(readMicrophone(5120.0, 512), std::vector<float>(512, 0.0f));
}

TEST_F(DriverIO, aCycleMayCarryAsManyFramesAsTheRingHoldsButNoMore)
{
  startBoth();
  constexpr std::uint32_t kRing = 16384;
  const std::vector<float> whole = ramp(kRing);
  ASSERT_EQ(writeBridge(32768.0, whole), 0);
  EXPECT_EQ(readMicrophone(32768.0 + 1024, kRing), whole) << "nothing of the cycle overwrote itself";

  ASSERT_EQ(writeU32(kMicrophone, "tvfl", 0), 0);
  EXPECT_EQ(writeBridge(65536.0, ramp(kRing + 1)), kNope);
  EXPECT_EQ(readMicrophone(65536.0 + 1024, kRing), std::vector<float>(kRing, 0.0f)) << "nothing was written";
  std::vector<float> tooMany(kRing + 1, 9.0f);
  EXPECT_EQ(host->ioCycle(kMicrophone, kMicrophoneStream, kRead, 65536.0 + 1024, tooMany).status, kNope);
  EXPECT_EQ(tooMany, std::vector<float>(kRing + 1, 9.0f)) << "a refused cycle leaves the buffer alone";
}

TEST_F(DriverIO, eachDevicePerformsOnlyItsOwnOperation)
{
  struct Case
  {
    sys::AudioObjectID device;
    std::uint32_t operation;
    sys::OSStatus status;
    bool willDo;
  };
  const std::vector<Case> cases = {
      {kMicrophone, kRead, 0, true},
      {kMicrophone, kWrite, 0, false},
      {kBridge, kWrite, 0, true},
      {kBridge, kRead, 0, false},
      {kBridge, sys::fourCC("mix "), 0, false},
      {kPlugIn, kRead, kNope, false},
      {kBridgeStream, kWrite, kNope, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.device) + " " + std::to_string(c.operation));
    sys::Boolean willDo = !c.willDo;
    sys::Boolean inPlace = 0;
    EXPECT_EQ(host->entries().WillDoIOOperation(host->driver(), c.device, 0, c.operation, &willDo, &inPlace),
              c.status);
    if (c.status == 0) {
      EXPECT_EQ(willDo != 0, c.willDo);
      EXPECT_TRUE(inPlace);
    }
  }
  sys::Boolean flag = 0;
  EXPECT_EQ(host->entries().WillDoIOOperation(host->driver(), kBridge, 0, kWrite, nullptr, &flag), kNope);
  EXPECT_EQ(host->entries().WillDoIOOperation(host->driver(), kBridge, 0, kWrite, &flag, nullptr), kNope);

  // Asked anyway, the wrong combinations are refused.
  sys::AudioServerPlugInIOCycleInfo cycle;
  cycle.mInputTime = {4096.0, 0, 1.0, sys::kAudioTimeStampSampleTimeValid};
  cycle.mOutputTime = cycle.mInputTime;
  std::vector<float> buffer(512, 9.0f);
  EXPECT_EQ(doIO(kMicrophone, kMicrophoneStream, kWrite, 512, &cycle, buffer.data()), kUnsupported);
  EXPECT_EQ(doIO(kBridge, kBridgeStream, kRead, 512, &cycle, buffer.data()), kUnsupported);
  EXPECT_EQ(doIO(kMicrophone, kBridgeStream, kRead, 512, &cycle, buffer.data()), kUnsupported);
  EXPECT_EQ(doIO(kBridge, kMicrophoneStream, kWrite, 512, &cycle, buffer.data()), kUnsupported);
  EXPECT_EQ(doIO(kMicrophone, kMicrophoneStream, kRead, 512, nullptr, buffer.data()), kNope);
  EXPECT_EQ(doIO(kBridge, kBridgeStream, kWrite, 512, &cycle, nullptr), kNope);
}

TEST_F(DriverIO, zeroTimeStampsFallOnPeriodsOfTheSharedTimeline)
{
  const std::uint64_t origin = HostClock::now();
  // Frames since Initialize, and ticks beyond them.
  for (const auto &[frames, extra] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {0, 0}, {0, 499}, {511, 499}, {512, 0}, {1023, 1}, {48000, 0}, {10'000'001, 250}}) {
    HostClock::set(origin + frames * kTicksPerFrame + extra);
    const std::uint64_t expected = frames / 512 * 512;
    const AudioPlugInHost::ZeroTimeStamp microphone = host->zeroTimeStamp(kMicrophone);
    const AudioPlugInHost::ZeroTimeStamp bridge = host->zeroTimeStamp(kBridge);
    ASSERT_EQ(microphone.status, 0);
    EXPECT_EQ(microphone.sampleTime, static_cast<double>(expected)) << frames;
    EXPECT_EQ(microphone.hostTime, origin + expected * kTicksPerFrame) << frames;
    EXPECT_EQ(microphone.seed, 1u);
    EXPECT_EQ(bridge.status, 0);
    EXPECT_EQ(bridge.sampleTime, microphone.sampleTime);
    EXPECT_EQ(bridge.hostTime, microphone.hostTime);
    EXPECT_EQ(bridge.seed, 1u);
  }
  EXPECT_EQ(host->zeroTimeStamp(kMicrophoneStream).status, kNope);
  double sampleTime = 0;
  std::uint64_t hostTime = 0;
  std::uint64_t seed = 0;
  const sys::AudioServerPlugInDriverInterface &driver = host->entries();
  EXPECT_EQ(driver.GetZeroTimeStamp(host->driver(), kBridge, 0, nullptr, &hostTime, &seed), kNope);
  EXPECT_EQ(driver.GetZeroTimeStamp(host->driver(), kBridge, 0, &sampleTime, nullptr, &seed), kNope);
  EXPECT_EQ(driver.GetZeroTimeStamp(host->driver(), kBridge, 0, &sampleTime, &hostTime, nullptr), kNope);
}

TEST_F(DriverIO, theTimelineFollowsTheHostTimebase)
{
  // One tick a nanosecond: a frame is 20833.3 ticks.
  HostClock::setTimebase(1, 1);
  ASSERT_EQ(host->initialize(), 0);
  HostClock::advance(1'000'000'000); // one second
  const AudioPlugInHost::ZeroTimeStamp stamp = host->zeroTimeStamp(kBridge);
  EXPECT_EQ(stamp.sampleTime, 47616.0); // 48000 rounded down to a period of 512
  EXPECT_EQ(stamp.hostTime, HostClock::kStartTicks + 992'000'000);
}

// Cycle after cycle on both devices, as the audio server runs them: the bridge is written one
// buffer ahead of now and the microphone read one buffer behind, each device timed from its own
// zero time stamps. The microphone gets exactly the bridge's signal 1024 frames late, and no
// cycle calls the platform for anything but the clock.
TEST_F(DriverIO, ioCyclesOnBothDevicesCarryTheBridgeToTheMicrophone)
{
  startBoth();
  constexpr std::uint32_t kBuffer = 512;
  const auto signal = [](double frame) { return static_cast<float>(std::sin(frame * 0.01)); };
  const std::size_t platformCalls = brimlock::standin::cf::callCount();
  int compared = 0;
  for (int cycle = 0; cycle < 40; ++cycle) {
    HostClock::advance(kBuffer * kTicksPerFrame);
    const double outputTime = std::floor(host->currentSampleTime(kBridge)) + kBuffer;
    std::vector<float> out(kBuffer);
    for (std::uint32_t i = 0; i < kBuffer; ++i) {
      out[i] = signal(outputTime + i);
    }
    ASSERT_EQ(writeBridge(outputTime, out), 0);

    const double inputTime = std::floor(host->currentSampleTime(kMicrophone)) - kBuffer;
    const std::vector<float> in = readMicrophone(inputTime, kBuffer);
    for (std::uint32_t i = 0; i < kBuffer; ++i) {
      const double source = inputTime + i - 1024;
      // The first cycles reach back to before the first bridge write.
      if (source >= kBuffer + kBuffer) {
        ASSERT_EQ(in[i], signal(source)) << "cycle " << cycle << " frame " << i;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 30 * 512);
  EXPECT_EQ(brimlock::standin::cf::callCount(), platformCalls);
}

// The audio server's threads at once: the bridge's IO thread writes, the microphone's reads,
// and a request thread mutes, unmutes, flushes and reads the running state. Every recorded sample
// is the bridge's 1024 frames earlier or silence.
TEST_F(DriverIO, requestsRaceTheIOThreadsWithoutTearingTheSignal)
{
  startBoth();
  const auto signal = [](std::uint64_t frame) { return static_cast<float>(frame % 100000) + 1.0f; };
  constexpr std::uint32_t kBuffer = 512;
  constexpr int kCycles = 3000;
  std::atomic<std::uint64_t> head{0};
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread bridge([&] {
    std::vector<float> out(kBuffer);
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      const std::uint64_t first = 2048 + std::uint64_t(cycle) * kBuffer;
      for (std::uint32_t i = 0; i < kBuffer; ++i) {
        out[i] = signal(first + i);
      }
      HostClock::advance(kBuffer * kTicksPerFrame);
      host->ioCycle(kBridge, kBridgeStream, kWrite, static_cast<double>(first), out);
      head.store(first + kBuffer);
    }
    done.store(true);
  });
  // Not through the host: its cycle counter belongs to one IO thread.
  std::thread microphone([&] {
    std::vector<float> in(kBuffer);
    sys::AudioServerPlugInIOCycleInfo cycle;
    while (!done.load()) {
      const std::uint64_t now = head.load();
      if (now < 4096) {
        continue;
      }
      cycle.mInputTime = {static_cast<double>(now + 1024 - 2048), 0, 1.0,
                          sys::kAudioTimeStampSampleTimeValid};
      doIO(kMicrophone, kMicrophoneStream, kRead, kBuffer, &cycle, in.data());
      for (std::uint32_t i = 0; i < kBuffer; ++i) {
        if (in[i] != 0.0f && in[i] != signal(now - 2048 + i)) {
          ++wrong;
        }
      }
    }
  });
  std::thread requests([&] {
    for (std::uint32_t round = 0; !done.load(); ++round) {
      writeU32(kMicrophone, round % 7 == 0 ? "tvfl" : "tvmu", round % 3 == 0 ? 1 : 0);
      readU32(kBridge, "goin");
      std::this_thread::yield();
    }
  });
  bridge.join();
  microphone.join();
  requests.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The driver is loaded into the audio server's real-time process: nothing in the module may
// allocate, lock, block or log. Its imports show what it can call at all.
TEST(DriverModule, importsNothingThatAllocatesLocksBlocksOrLogs)
{
  const CommandResult undefined = runCommand("nm", {"-D", "--undefined-only", TOLVANEAUDIO_PATH});
  ASSERT_EQ(undefined.exitCode, 0) << undefined.err.toStdString();
  const QStringList forbidden = {
      "malloc", "calloc", "realloc",  "free",  "aligned_alloc", "posix_memalign", "_Znw",  "_Zna",
      "_Zdl",   "_Zda",   "pthread_", "sem_",  "__cxa_guard",   "mtx_",           "sleep", "futex",
      "printf", "puts",   "fwrite",   "write", "syslog",        "__cxa_throw"};
  int checked = 0;
  for (const QByteArray &line : undefined.out.split('\n')) {
    const QString symbol = QString::fromUtf8(line.trimmed()).section(' ', -1);
    if (symbol.isEmpty()) {
      continue;
    }
    ++checked;
    for (const QString &name : forbidden) {
      EXPECT_FALSE(symbol.startsWith(name) || symbol.contains("@" + name) ||
                   symbol.section('@', 0, 0) == name)
          << symbol.toStdString();
    }
    EXPECT_FALSE(symbol.contains("mutex")) << symbol.toStdString();
  }
  EXPECT_GT(checked, 0);

  // Its only entry is the factory.
  const CommandResult defined = runCommand("nm", {"-D", "--defined-only", TOLVANEAUDIO_PATH});
  ASSERT_EQ(defined.exitCode, 0);
  QStringList exported;
  for (const QByteArray &line : defined.out.split('\n')) {
    const QString symbol = QString::fromUtf8(line.trimmed()).section(' ', -1);
    if (!symbol.isEmpty() && !symbol.startsWith('_')) {
      exported << symbol;
    }
  }
  EXPECT_EQ(exported, QStringList{"TolvaneAudioFactory"});
}

} // namespace
} // namespace driver_test
