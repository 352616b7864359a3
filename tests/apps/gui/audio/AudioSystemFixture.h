#pragma once

// A fresh simulated audio system for every test: an ordinary Mac's built-in microphone and
// speakers (the default output), a USB headset, and the TolvaneAudio driver module installed.

#include "gui/audio/sys/CoreAudio.h"
#include "standin/audio/HostClock.h"
#include "standin/audio/SimulatedAudioSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace audio_test {

namespace sys = brimlock::audio::sys;
using brimlock::standin::HostClock;
using brimlock::standin::SimulatedAudioSystem;

constexpr const char *kBridgeUid = "app.tolvane.audio-bridge";
constexpr const char *kDriverMicrophoneUid = "app.tolvane.microphone";
// The stand-in's clock: 24 MHz, 500 ticks a frame at 48 kHz, ns = ticks * 125 / 3.
constexpr std::uint64_t kTicksPerMs = 24'000;

inline std::uint64_t nanoseconds(std::uint64_t ticks)
{
  return ticks * 125 / 3;
}

template <typename T> std::vector<unsigned char> bytesOf(const std::vector<T> &values)
{
  std::vector<unsigned char> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

template <typename T> std::vector<unsigned char> valueBytes(const T &value)
{
  return bytesOf(std::vector<T>{value});
}

inline sys::AudioObjectPropertyAddress
address(sys::AudioObjectPropertySelector selector,
        sys::AudioObjectPropertyScope scope = sys::kAudioObjectPropertyScopeGlobal)
{
  return {selector, scope, sys::kAudioObjectPropertyElementMain};
}

class AudioSystemTest : public ::testing::Test
{
protected:
  AudioSystemTest()
  {
    SimulatedAudioSystem::reset();
    const SimulatedAudioSystem::BuiltInDevices builtIn = SimulatedAudioSystem::addBuiltInDevices();
    microphone = builtIn.microphone;
    speakers = builtIn.speakers;

    SimulatedAudioSystem::DeviceSpec headsetSpec;
    headsetSpec.uid = "AppleUSBAudioEngine:Headset";
    headsetSpec.name = "USB Headset";
    headsetSpec.inputStreams = 1;
    headsetSpec.inputFormat = SimulatedAudioSystem::int16Format(44100.0, 2);
    headsetSpec.outputStreams = 1;
    headsetSpec.outputFormat = SimulatedAudioSystem::floatFormat(44100.0, 2);
    headsetSpec.transport = sys::kAudioDeviceTransportTypeUSB;
    headset = SimulatedAudioSystem::addDevice(headsetSpec);

    SimulatedAudioSystem::installDriver({TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST});
    bridge = SimulatedAudioSystem::deviceByUid(kBridgeUid);
    driverMicrophone = SimulatedAudioSystem::deviceByUid(kDriverMicrophoneUid);
  }
  ~AudioSystemTest() override { SimulatedAudioSystem::reset(); }

  SimulatedAudioSystem::ObjectID addOutput(const char *uid, std::uint32_t transport)
  {
    SimulatedAudioSystem::DeviceSpec spec;
    spec.uid = uid;
    spec.name = uid;
    spec.outputStreams = 1;
    spec.outputFormat = SimulatedAudioSystem::floatFormat(48000.0, 2);
    spec.transport = transport;
    return SimulatedAudioSystem::addDevice(spec);
  }

  // A 32-bit property of one of the driver's devices, as the driver itself answers it.
  std::uint32_t driverValue(SimulatedAudioSystem::ObjectID device, const char (&selector)[5])
  {
    std::uint32_t value = 0;
    std::uint32_t size = sizeof value;
    EXPECT_EQ(sys::audioObjectGetPropertyData(device, address(sys::fourCC(selector)), size, &value), 0);
    return value;
  }

  SimulatedAudioSystem::ObjectID microphone = 0;
  SimulatedAudioSystem::ObjectID speakers = 0;
  SimulatedAudioSystem::ObjectID headset = 0;
  SimulatedAudioSystem::ObjectID bridge = 0;
  SimulatedAudioSystem::ObjectID driverMicrophone = 0;
};

} // namespace audio_test
