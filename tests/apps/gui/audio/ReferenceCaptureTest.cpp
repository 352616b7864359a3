// The speaker reference on the simulated audio system: a private tap and aggregate device on the
// chosen output, 10 ms stereo blocks on the host clock, lost audio flagged, and health that
// follows the callbacks and the device.

#include "gui/audio/ReferenceCapture.h"
#include "AudioSystemFixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

namespace audio_test {
namespace {

using brimlock::audio::ReferenceFrame;

class Reference : public AudioSystemTest
{
protected:
  std::vector<ReferenceFrame> popAll()
  {
    std::vector<ReferenceFrame> frames;
    auto frame = std::make_unique<ReferenceFrame>();
    while (capture->popFrame(*frame)) {
      frames.push_back(*frame);
    }
    return frames;
  }

  // Nothing of a capture is left in the audio system.
  void expectNothingLeft()
  {
    EXPECT_TRUE(SimulatedAudioSystem::processTaps().empty());
    EXPECT_TRUE(SimulatedAudioSystem::aggregateDevices().empty());
    EXPECT_TRUE(SimulatedAudioSystem::outputUnits().empty());
    EXPECT_EQ(SimulatedAudioSystem::listenerCount(), 0u);
    EXPECT_FALSE(capture->healthy());
  }

  SimulatedAudioSystem::ObjectID aggregate()
  {
    const auto aggregates = SimulatedAudioSystem::aggregateDevices();
    return aggregates.empty() ? 0 : aggregates.front().id;
  }

  std::unique_ptr<brimlock::audio::ReferenceCapture> capture = brimlock::audio::createReferenceCapture();
};

TEST_F(Reference, tapsTheOutputThroughAPrivateAggregateKeptRunningBySilence)
{
  ASSERT_EQ(capture->start("BuiltInSpeakerDevice"), QString());
  EXPECT_TRUE(capture->healthy());
  EXPECT_EQ(capture->name(), "unknown");

  const auto taps = SimulatedAudioSystem::processTaps();
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].description.deviceUID, "BuiltInSpeakerDevice");
  EXPECT_TRUE(taps[0].description.excludedProcesses.empty());
  EXPECT_EQ(taps[0].description.name, "Tolvane Speaker Reference");
  EXPECT_TRUE(taps[0].description.isPrivate);
  EXPECT_EQ(taps[0].description.muteBehavior, 0);

  const auto aggregates = SimulatedAudioSystem::aggregateDevices();
  ASSERT_EQ(aggregates.size(), 1u);
  const sys::AggregateDeviceDescription &description = aggregates[0].description;
  EXPECT_EQ(description.name, "Tolvane Private Speaker Reference");
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                  .match(QString::fromStdString(description.uid))
                  .hasMatch());
  EXPECT_TRUE(description.isPrivate);
  EXPECT_TRUE(description.tapAutoStart);
  ASSERT_EQ(description.taps.size(), 1u);
  EXPECT_EQ(description.taps[0].uid, taps[0].uid);
  EXPECT_TRUE(description.taps[0].driftCompensation);
  EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(aggregates[0].id), 1u);

  const auto units = SimulatedAudioSystem::outputUnits();
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].device, speakers);
  EXPECT_FALSE(units[0].inputEnabled);
  EXPECT_TRUE(units[0].outputEnabled);
  EXPECT_TRUE(units[0].hasRenderCallback);
  EXPECT_TRUE(units[0].running);
  EXPECT_EQ(SimulatedAudioSystem::listenerCount(), 5u);

  // The unit adds silence: what the device plays is what the others play.
  const std::vector<float> played =
      SimulatedAudioSystem::play(speakers, 2, std::vector<float>{0.1f, -0.2f, 0.3f, -0.4f});
  EXPECT_EQ(played, std::vector<float>({0.1f, -0.2f, 0.3f, -0.4f}));
  const std::vector<ReferenceFrame> frames = popAll();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(std::vector<float>(frames[0].samples, frames[0].samples + 4), played);

  capture->stop();
  expectNothingLeft();
}

TEST_F(Reference, aCallbackOf1024FramesArrivesAs480And480And64Frames10MsApart)
{
  ASSERT_EQ(capture->start("BuiltInSpeakerDevice"), QString());
  std::vector<float> stereo(2048);
  for (std::size_t i = 0; i < stereo.size(); ++i) {
    stereo[i] = (i % 2 == 0 ? 1.0f : -1.0f) * static_cast<float>(i / 2) / 2048.0f;
  }
  const std::uint64_t t = nanoseconds(HostClock::now());
  SimulatedAudioSystem::play(speakers, 1024, stereo);
  const std::vector<ReferenceFrame> frames = popAll();
  ASSERT_EQ(frames.size(), 3u);
  const std::uint32_t counts[] = {480, 480, 64};
  for (std::size_t b = 0; b < 3; ++b) {
    EXPECT_EQ(frames[b].count, counts[b]);
    EXPECT_EQ(frames[b].hostTimeNs, t + b * 10'000'000);
    EXPECT_EQ(frames[b].sampleRate, 48000.0);
    EXPECT_FALSE(frames[b].discontinuity);
  }
  EXPECT_EQ(frames[1].samples[0], stereo[960]);
  EXPECT_EQ(frames[1].samples[1], stereo[961]);
  EXPECT_EQ(frames[2].samples[127], stereo[2047]);
}

TEST_F(Reference, aMonoTapGivesEqualChannelsAndSamplesAreCleaned)
{
  SimulatedAudioSystem::setTapFormat(SimulatedAudioSystem::floatFormat(48000.0, 1));
  ASSERT_EQ(capture->start("BuiltInSpeakerDevice"), QString());
  const std::vector<float> mono = {0.5f, 4.0f, -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN()};
  std::vector<unsigned char> bytes = bytesOf(mono);
  std::vector<std::uint64_t> storage(8);
  auto &list = *new (storage.data()) sys::AudioBufferList;
  list.mNumberBuffers = 1;
  list.mBuffers[0] = {1, static_cast<std::uint32_t>(bytes.size()), bytes.data()};
  sys::AudioTimeStamp time;
  time.mHostTime = HostClock::now();
  time.mFlags = sys::kAudioTimeStampHostTimeValid;
  SimulatedAudioSystem::callIOProcs(aggregate(), &list, &time, nullptr, nullptr);
  const std::vector<ReferenceFrame> frames = popAll();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(std::vector<float>(frames[0].samples, frames[0].samples + 8),
            std::vector<float>({0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(Reference, lostAudioIsFlaggedOnTheNextBlock)
{
  ASSERT_EQ(capture->start("BuiltInSpeakerDevice"), QString());
  for (int i = 0; i < 31; ++i) {
    SimulatedAudioSystem::play(speakers, 480, std::vector<float>(960, 0.01f));
  }
  SimulatedAudioSystem::play(speakers, 480, std::vector<float>(960, 0.5f));
  std::vector<ReferenceFrame> frames = popAll();
  ASSERT_EQ(frames.size(), 31u);
  EXPECT_FLOAT_EQ(frames.back().samples[0], 0.01f);
  SimulatedAudioSystem::play(speakers, 480, std::vector<float>(960, 0.25f));
  SimulatedAudioSystem::play(speakers, 480, std::vector<float>(960, 0.25f));
  frames = popAll();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].discontinuity);
  EXPECT_FALSE(frames[1].discontinuity);

  // A callback without a valid host time is lost audio too.
  std::vector<unsigned char> bytes = bytesOf(std::vector<float>(960, 0.5f));
  std::vector<std::uint64_t> storage(8);
  auto &list = *new (storage.data()) sys::AudioBufferList;
  list.mNumberBuffers = 1;
  list.mBuffers[0] = {2, static_cast<std::uint32_t>(bytes.size()), bytes.data()};
  const sys::AudioTimeStamp invalid;
  SimulatedAudioSystem::callIOProcs(aggregate(), &list, &invalid, nullptr, nullptr);
  EXPECT_TRUE(popAll().empty());
  SimulatedAudioSystem::play(speakers, 480, std::vector<float>(960, 0.25f));
  frames = popAll();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].discontinuity);
}

TEST_F(Reference, unhealthyAfter250MsWithoutACallbackOrOnceTheDeviceChanges)
{
  ASSERT_EQ(capture->start("BuiltInSpeakerDevice"), QString());
  HostClock::advance(250 * kTicksPerMs - 1);
  EXPECT_TRUE(capture->healthy());
  HostClock::advance(1);
  EXPECT_FALSE(capture->healthy());

  // Blocks keep it healthy, counted from the last one (the cycle moved the clock on by 10 ms).
  SimulatedAudioSystem::play(speakers, 480);
  EXPECT_TRUE(capture->healthy());
  HostClock::advance(240 * kTicksPerMs - 1);
  EXPECT_TRUE(capture->healthy());
  HostClock::advance(1);
  EXPECT_FALSE(capture->healthy());

  ASSERT_EQ(capture->start("BuiltInSpeakerDevice"), QString());
  EXPECT_TRUE(capture->healthy());
  SimulatedAudioSystem::setDefaultOutputDevice(headset);
  EXPECT_FALSE(capture->healthy());

  ASSERT_EQ(capture->start("BuiltInSpeakerDevice"), QString());
  SimulatedAudioSystem::setNominalSampleRate(speakers, 44100.0);
  EXPECT_FALSE(capture->healthy());
}

TEST_F(Reference, refusesWhatItCannotTapAndLeavesNothingBehind)
{
  addOutput("BluetoothSpeaker", sys::kAudioDeviceTransportTypeBluetooth);
  addOutput("AirPlaySpeaker", sys::kAudioDeviceTransportTypeAirPlay);
  struct Case
  {
    const char *uid;
    const char *code;
  };
  const Case cases[] = {
      {"", "invalidDevice"},
      {kBridgeUid, "invalidDevice"},
      {"app.tolvane.anything", "invalidDevice"},
      {"NoSuchDevice", "referenceCaptureFailed"},
      {"BluetoothSpeaker", "referenceCaptureFailed"},
      {"AirPlaySpeaker", "referenceCaptureFailed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.uid);
    EXPECT_EQ(capture->start(c.uid), QLatin1String(c.code));
    expectNothingLeft();
  }

  for (const sys::AudioStreamBasicDescription &format :
       {SimulatedAudioSystem::int16Format(48000.0, 2), SimulatedAudioSystem::floatFormat(48000.0, 3),
        SimulatedAudioSystem::floatFormat(4000.0, 2), SimulatedAudioSystem::floatFormat(768000.0, 2)}) {
    SimulatedAudioSystem::setTapFormat(format);
    EXPECT_EQ(capture->start("BuiltInSpeakerDevice"), "inputFormatUnsupported");
    expectNothingLeft();
  }
}

} // namespace
} // namespace audio_test
