// The audio back end on the simulated audio system: device lists and the permission, microphone
// capture into mono blocks, and playback into the real driver's bridge with its version check,
// flush and mute.

#include "gui/audio/AudioBackend.h"
#include "AudioSystemFixture.h"
#include "gui/audio/sys/CaptureAuthorization.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace audio_test {
namespace {

using brimlock::audio::AudioBackend;
using brimlock::audio::InputFrame;

class Backend : public AudioSystemTest
{
protected:
  void grant() { SimulatedAudioSystem::setMicrophonePermission(sys::AVAuthorizationStatus::Authorized); }

  std::vector<InputFrame> popAll()
  {
    std::vector<InputFrame> frames;
    auto frame = std::make_unique<InputFrame>();
    while (backend->popInputFrame(*frame)) {
      frames.push_back(*frame);
    }
    return frames;
  }

  // The bridge playing with the driver's microphone unmuted, as the worker sets it up.
  void startPlaying()
  {
    ASSERT_EQ(backend->startOutput(kBridgeUid), QString());
    reset(false);
  }

  // A reset, and the bridge's next cycle, which drops everything queued up to then.
  void reset(bool muted)
  {
    backend->resetOutput(muted);
    SimulatedAudioSystem::play(bridge, 1);
  }

  bool write(std::uint64_t count, float value = 0.25f)
  {
    const std::vector<float> samples(count, value);
    return backend->writeOutput(samples.data(), count);
  }

  std::unique_ptr<AudioBackend> backend = brimlock::audio::createAudioBackend();
};

QStringList field(const QVariantList &devices, const char *key)
{
  QStringList values;
  for (const QVariant &device : devices) {
    values << device.toMap().value(QLatin1String(key)).toString();
  }
  return values;
}

TEST_F(Backend, listsDevicesByDirectionWithTheDriversOwnMarkedVirtual)
{
  const QVariantList inputs = backend->inputDevices();
  EXPECT_EQ(field(inputs, "id"),
            QStringList({"BuiltInMicrophoneDevice", "AppleUSBAudioEngine:Headset", kDriverMicrophoneUid}));
  EXPECT_EQ(field(inputs, "name"),
            QStringList({"MacBook Pro Microphone", "USB Headset", "Tolvane Microphone"}));
  EXPECT_EQ(field(inputs, "virtual"), QStringList({"false", "false", "true"}));
  EXPECT_EQ(inputs.front().toMap().value("nativeId").value<std::uint32_t>(), microphone);

  const QVariantList outputs = backend->outputDevices();
  EXPECT_EQ(field(outputs, "id"),
            QStringList({"BuiltInSpeakerDevice", "AppleUSBAudioEngine:Headset", kBridgeUid}));
  EXPECT_EQ(field(outputs, "name"),
            QStringList({"MacBook Pro Speakers", "USB Headset", "Tolvane Audio Bridge"}));
  EXPECT_EQ(outputs.back().toMap().value("nativeId").value<std::uint32_t>(), bridge);
}

TEST_F(Backend, anUnreadableDeviceListListsNothingAndAnUnreadableNameIsEmpty)
{
  SimulatedAudioSystem::overrideProperty(microphone, address(sys::kAudioObjectPropertyName),
                                         sys::kAudioHardwareUnspecifiedError);
  EXPECT_EQ(field(backend->inputDevices(), "name").front(), QString());
  SimulatedAudioSystem::overrideProperty(sys::kAudioObjectSystemObject,
                                         address(sys::kAudioHardwarePropertyDevices),
                                         sys::kAudioHardwareUnspecifiedError);
  EXPECT_TRUE(backend->inputDevices().isEmpty());
  EXPECT_TRUE(backend->outputDevices().isEmpty());
}

TEST_F(Backend, thePermissionDecidesWhetherTheMicrophoneMayBeCaptured)
{
  struct Case
  {
    sys::AVAuthorizationStatus status;
    const char *permission;
    const char *started;
    int requests;
  };
  const Case cases[] = {
      {sys::AVAuthorizationStatus::Authorized, "granted", "", 0},
      {sys::AVAuthorizationStatus::Denied, "denied", "microphonePermissionRequired", 0},
      {sys::AVAuthorizationStatus::Restricted, "denied", "microphonePermissionRequired", 0},
      {sys::AVAuthorizationStatus::NotDetermined, "notDetermined", "microphonePermissionRequired", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.permission);
    SimulatedAudioSystem::reset();
    microphone = SimulatedAudioSystem::addDevice({"mic",
                                                  "mic",
                                                  1,
                                                  SimulatedAudioSystem::floatFormat(48000.0, 1),
                                                  0,
                                                  {},
                                                  sys::kAudioDeviceTransportTypeBuiltIn});
    SimulatedAudioSystem::setMicrophonePermission(c.status);
    EXPECT_EQ(backend->microphonePermission(), QLatin1String(c.permission));
    EXPECT_EQ(backend->startInput("mic"), QLatin1String(c.started));
    EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(microphone),
              c.status == sys::AVAuthorizationStatus::Authorized);
    EXPECT_EQ(SimulatedAudioSystem::accessRequests(), c.requests);
    backend->stopInput();
  }
}

TEST_F(Backend, startInputRefusesWhatItCannotCapture)
{
  grant();
  SimulatedAudioSystem::DeviceSpec spec;
  spec.inputStreams = 1;
  spec.uid = "pro-24";
  spec.inputFormat = SimulatedAudioSystem::int16Format(48000.0, 2);
  spec.inputFormat.mBitsPerChannel = 24;
  SimulatedAudioSystem::addDevice(spec);
  spec.uid = "big-endian";
  spec.inputFormat = SimulatedAudioSystem::floatFormat(48000.0, 1);
  spec.inputFormat.mFormatFlags |= sys::kAudioFormatFlagIsBigEndian;
  SimulatedAudioSystem::addDevice(spec);
  spec.uid = "compressed";
  spec.inputFormat = SimulatedAudioSystem::floatFormat(48000.0, 1);
  spec.inputFormat.mFormatID = sys::fourCC("aac ");
  SimulatedAudioSystem::addDevice(spec);
  spec.uid = "app.tolvane.other";
  SimulatedAudioSystem::addDevice(spec);

  EXPECT_EQ(backend->startInput(kDriverMicrophoneUid), "inputUnavailable");
  EXPECT_EQ(backend->startInput("app.tolvane.other"), "inputUnavailable");
  EXPECT_EQ(backend->startInput("BuiltInSpeakerDevice"), "inputUnavailable");
  EXPECT_EQ(backend->startInput("builtinmicrophonedevice"), "inputUnavailable");
  EXPECT_EQ(backend->startInput("pro-24"), "inputFormatUnsupported");
  EXPECT_EQ(backend->startInput("big-endian"), "inputFormatUnsupported");
  EXPECT_EQ(backend->startInput("compressed"), "inputFormatUnsupported");
  SimulatedAudioSystem::failDeviceStart(microphone, sys::kAudioHardwareUnspecifiedError);
  EXPECT_EQ(backend->startInput("BuiltInMicrophoneDevice"), "inputStartFailed");
  EXPECT_EQ(SimulatedAudioSystem::ioProcs(microphone), 0u);
  EXPECT_FALSE(backend->inputFormatValid());
}

TEST_F(Backend, capturesMonoBlocksStampedWithTheHostClock)
{
  grant();
  ASSERT_EQ(backend->startInput("BuiltInMicrophoneDevice"), QString());
  const std::uint64_t start = HostClock::now();
  SimulatedAudioSystem::capture(microphone, 480, bytesOf(std::vector<float>(480, -0.5f)));
  std::vector<float> loud(480, 0.1f);
  loud[7] = 3.0f;
  loud[8] = std::numeric_limits<float>::quiet_NaN();
  SimulatedAudioSystem::capture(microphone, 480, bytesOf(loud));
  EXPECT_DOUBLE_EQ(backend->inputLevel(), 1.0);

  const std::vector<InputFrame> frames = popAll();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].count, 480u);
  EXPECT_EQ(frames[0].sampleRate, 48000.0);
  EXPECT_EQ(frames[0].hostTimeNs, nanoseconds(start));
  EXPECT_EQ(frames[1].hostTimeNs, nanoseconds(start) + 10'000'000);
  EXPECT_EQ(frames[0].samples[0], -0.5f);
  EXPECT_EQ(frames[1].samples[6], 0.1f);
  EXPECT_EQ(frames[1].samples[7], 1.0f);
  EXPECT_EQ(frames[1].samples[8], 0.0f);
  EXPECT_TRUE(backend->inputFormatValid());

  SimulatedAudioSystem::setVirtualFormat(microphone, sys::kAudioObjectPropertyScopeInput,
                                         SimulatedAudioSystem::floatFormat(44100.0, 1));
  EXPECT_FALSE(backend->inputFormatValid());
  backend->stopInput();
  EXPECT_EQ(SimulatedAudioSystem::ioProcs(microphone), 0u);
  EXPECT_EQ(backend->inputLevel(), 0.0);
}

TEST_F(Backend, sixteenBitStereoIsDownMixed)
{
  grant();
  ASSERT_EQ(backend->startInput("AppleUSBAudioEngine:Headset"), QString());
  const std::vector<std::int16_t> stereo = {16384, 0, -32768, -32768, 8192, 8192, 32767, -32768};
  SimulatedAudioSystem::capture(headset, 4, bytesOf(stereo));
  const std::vector<InputFrame> frames = popAll();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].count, 4u);
  EXPECT_EQ(frames[0].sampleRate, 44100.0);
  EXPECT_FLOAT_EQ(frames[0].samples[0], 0.25f);
  EXPECT_FLOAT_EQ(frames[0].samples[1], -1.0f);
  EXPECT_FLOAT_EQ(frames[0].samples[2], 0.25f);
  EXPECT_FLOAT_EQ(frames[0].samples[3], -1.0f / 65536.0f);
  EXPECT_DOUBLE_EQ(backend->inputLevel(), 1.0);
}

TEST_F(Backend, aLongCallbackIsSpreadOverSeveralBlocks)
{
  grant();
  ASSERT_EQ(backend->startInput("BuiltInMicrophoneDevice"), QString());
  std::vector<float> ramp(10000);
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    ramp[i] = static_cast<float>(i) / 16384.0f;
  }
  const std::uint64_t start = HostClock::now();
  SimulatedAudioSystem::capture(microphone, 10000, bytesOf(ramp));
  const std::vector<InputFrame> frames = popAll();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].count, 4096u);
  EXPECT_EQ(frames[1].count, 4096u);
  EXPECT_EQ(frames[2].count, 1808u);
  EXPECT_EQ(frames[1].hostTimeNs, nanoseconds(start) + 85'333'333);
  EXPECT_EQ(frames[2].hostTimeNs, nanoseconds(start) + 170'666'666);
  EXPECT_EQ(frames[1].samples[0], ramp[4096]);
  EXPECT_EQ(frames[2].samples[1807], ramp[9999]);
}

TEST_F(Backend, aFullRingDropsTheNewestBlockButTheLevelMoves)
{
  grant();
  ASSERT_EQ(backend->startInput("BuiltInMicrophoneDevice"), QString());
  for (int i = 0; i < 31; ++i) {
    SimulatedAudioSystem::capture(microphone, 10,
                                  bytesOf(std::vector<float>(10, 0.01f * static_cast<float>(i))));
  }
  SimulatedAudioSystem::capture(microphone, 10, bytesOf(std::vector<float>(10, 0.9f)));
  EXPECT_FLOAT_EQ(static_cast<float>(backend->inputLevel()), 0.9f);
  const std::vector<InputFrame> frames = popAll();
  ASSERT_EQ(frames.size(), 31u);
  EXPECT_FLOAT_EQ(frames.back().samples[0], 0.30f);

  // A callback without buffers publishes nothing and reads as silence.
  sys::AudioBufferList empty;
  empty.mNumberBuffers = 0;
  const sys::AudioTimeStamp now;
  SimulatedAudioSystem::callIOProcs(microphone, &empty, &now, nullptr, nullptr);
  EXPECT_EQ(backend->inputLevel(), 0.0);
  EXPECT_TRUE(popAll().empty());
}

// --- Playback into the driver ---

TEST_F(Backend, startOutputChecksTheDriver)
{
  struct Case
  {
    const char *name;
    std::function<void()> arrange;
    const char *uid;
    const char *code;
  };
  const std::vector<Case> cases = {
      {"the microphone's UID", [] {}, kDriverMicrophoneUid, "driverNotInstalled"},
      {"another output", [] {}, "BuiltInSpeakerDevice", "driverNotInstalled"},
      {"another version",
       [this] {
         SimulatedAudioSystem::overrideProperty(driverMicrophone, address(sys::fourCC("tvvr")), 0,
                                                valueBytes(std::uint32_t{2}));
       },
       kBridgeUid, "driverVersionMismatch"},
      {"an unreadable version",
       [this] {
         SimulatedAudioSystem::overrideProperty(driverMicrophone, address(sys::fourCC("tvvr")),
                                                sys::kAudioHardwareUnknownPropertyError);
       },
       kBridgeUid, "driverVersionMismatch"},
      {"no driver microphone", [this] { SimulatedAudioSystem::removeDevice(driverMicrophone); }, kBridgeUid,
       "driverVersionMismatch"},
      {"a 44.1 kHz bridge",
       [this] {
         SimulatedAudioSystem::overrideProperty(
             bridge, address(sys::kAudioStreamPropertyVirtualFormat, sys::kAudioObjectPropertyScopeOutput), 0,
             valueBytes(SimulatedAudioSystem::floatFormat(44100.0, 1)));
       },
       kBridgeUid, "outputFormatUnsupported"},
      {"a stereo bridge",
       [this] {
         SimulatedAudioSystem::overrideProperty(
             bridge, address(sys::kAudioStreamPropertyVirtualFormat, sys::kAudioObjectPropertyScopeOutput), 0,
             valueBytes(SimulatedAudioSystem::floatFormat(48000.0, 2)));
       },
       kBridgeUid, "outputFormatUnsupported"},
      {"a bridge that does not start",
       [this] { SimulatedAudioSystem::failDeviceStart(bridge, sys::kAudioHardwareUnspecifiedError); },
       kBridgeUid, "outputStartFailed"},
      {"the driver as it is", [] {}, kBridgeUid, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedAudioSystem::reset();
    SimulatedAudioSystem::addDevice({"BuiltInSpeakerDevice",
                                     "Speakers",
                                     0,
                                     {},
                                     1,
                                     SimulatedAudioSystem::floatFormat(48000.0, 2),
                                     sys::kAudioDeviceTransportTypeBuiltIn});
    SimulatedAudioSystem::installDriver({TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST});
    bridge = SimulatedAudioSystem::deviceByUid(kBridgeUid);
    driverMicrophone = SimulatedAudioSystem::deviceByUid(kDriverMicrophoneUid);
    c.arrange();
    const bool started = QString(c.code).isEmpty();
    EXPECT_EQ(backend->startOutput(c.uid), QLatin1String(c.code));
    // The driver's own count of IO clients on the bridge.
    EXPECT_EQ(driverValue(bridge, "goin"), started ? 1u : 0u);
    EXPECT_EQ(SimulatedAudioSystem::ioProcs(bridge), started ? 1u : 0u);
    EXPECT_EQ(write(480), started);
    backend->stopOutput();
  }
  SimulatedAudioSystem::reset();
  EXPECT_EQ(backend->startOutput(kBridgeUid), "driverNotInstalled");
}

TEST_F(Backend, aBlockIsQueuedWholeWithin100MsOfQueue)
{
  startPlaying();
  EXPECT_TRUE(write(4800));
  EXPECT_TRUE(write(480));
  EXPECT_EQ(backend->outputQueued(), 5280u);
  EXPECT_FALSE(write(1));

  reset(false);
  EXPECT_TRUE(write(4801));
  EXPECT_FALSE(write(480));
  EXPECT_EQ(backend->outputQueued(), 4801u);

  reset(false);
  EXPECT_FALSE(write(48000));
  EXPECT_TRUE(write(47999));
  EXPECT_EQ(backend->outputQueued(), 47999u);
}

TEST_F(Backend, samplesAreCleanedAndPlayedInOrderThenSilence)
{
  startPlaying();
  const std::vector<float> samples = {std::numeric_limits<float>::quiet_NaN(), 2.0f, -3.0f, 0.5f,
                                      std::numeric_limits<float>::infinity()};
  ASSERT_TRUE(backend->writeOutput(samples.data(), samples.size()));
  EXPECT_EQ(SimulatedAudioSystem::play(bridge, 3), std::vector<float>({0.0f, 1.0f, -1.0f}));
  EXPECT_EQ(backend->outputQueued(), 2u);
  EXPECT_EQ(SimulatedAudioSystem::play(bridge, 4), std::vector<float>({0.5f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(backend->outputQueued(), 0u);
  EXPECT_EQ(SimulatedAudioSystem::play(bridge, 2), std::vector<float>(2, 0.0f));
}

TEST_F(Backend, aResetDropsTheQueueAndFlushesAndMutesTheDriver)
{
  startPlaying();
  EXPECT_EQ(driverValue(driverMicrophone, "tvmu"), 0u);
  ASSERT_TRUE(write(480, 0.75f));
  backend->resetOutput(false);
  EXPECT_EQ(backend->outputQueued(), 0u);
  ASSERT_TRUE(write(2, 0.75f));
  EXPECT_EQ(SimulatedAudioSystem::play(bridge, 3), std::vector<float>(3, 0.0f));
  ASSERT_TRUE(write(2, -0.25f));
  EXPECT_EQ(SimulatedAudioSystem::play(bridge, 3), std::vector<float>({-0.25f, -0.25f, 0.0f}));

  // Muted: the bridge keeps running, silent, and takes nothing.
  ASSERT_TRUE(write(480, 0.75f));
  reset(true);
  EXPECT_EQ(driverValue(driverMicrophone, "tvmu"), 1u);
  EXPECT_EQ(SimulatedAudioSystem::runningIOProcs(bridge), 1u);
  EXPECT_EQ(driverValue(bridge, "goin"), 1u);
  EXPECT_FALSE(write(480));
  EXPECT_EQ(SimulatedAudioSystem::play(bridge, 4), std::vector<float>(4, 0.0f));

  // A bridge that cannot be stopped stays silenced and running.
  reset(false);
  SimulatedAudioSystem::failDeviceStop(bridge, sys::kAudioHardwareUnspecifiedError);
  backend->resetOutput(false);
  EXPECT_FALSE(write(480));
  EXPECT_EQ(driverValue(bridge, "goin"), 1u);
  SimulatedAudioSystem::failDeviceStop(bridge, 0);

  // Stopping the bridge leaves the driver's microphone muted.
  reset(false);
  EXPECT_EQ(driverValue(driverMicrophone, "tvmu"), 0u);
  backend->stopOutput();
  EXPECT_EQ(driverValue(driverMicrophone, "tvmu"), 1u);
  EXPECT_EQ(driverValue(bridge, "goin"), 0u);
  EXPECT_EQ(SimulatedAudioSystem::ioProcs(bridge), 0u);
}

TEST_F(Backend, whatIsPlayedIntoTheBridgeIsRecordedFromTheDriversMicrophone)
{
  startPlaying();
  std::vector<float> ramp(480);
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    ramp[i] = 0.001f * static_cast<float>(i + 1);
  }
  ASSERT_TRUE(backend->writeOutput(ramp.data(), ramp.size()));
  std::vector<float> recorded;
  for (int cycle = 0; cycle < 4; ++cycle) {
    SimulatedAudioSystem::play(bridge, 512);
    const std::vector<float> heard = SimulatedAudioSystem::capture(driverMicrophone, 512);
    recorded.insert(recorded.end(), heard.begin(), heard.end());
  }
  const auto first = std::find_if(recorded.begin(), recorded.end(), [](float s) { return s != 0.0f; });
  ASSERT_NE(first, recorded.end());
  ASSERT_GE(recorded.end() - first, 480);
  EXPECT_EQ(std::vector<float>(first, first + 480), ramp);
}

} // namespace
} // namespace audio_test
