#pragma once

// Every driver test starts on the built module freshly loaded by the plug-in host (factory,
// driver interface, Initialize) with the host clock back at its start.

#include "driver/sys/PlugInInterface.h"
#include "standin/audio/AudioPlugInHost.h"
#include "standin/audio/HostClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace driver_test {

namespace sys = brimlock::audio::sys;
using brimlock::standin::AudioPlugInHost;
using brimlock::standin::HostClock;

constexpr sys::AudioObjectID kPlugIn = 1;
constexpr sys::AudioObjectID kMicrophone = 2;
constexpr sys::AudioObjectID kBridge = 3;
constexpr sys::AudioObjectID kMicrophoneStream = 4;
constexpr sys::AudioObjectID kBridgeStream = 5;

constexpr std::uint32_t kRead = sys::kAudioServerPlugInIOOperationReadInput;
constexpr std::uint32_t kWrite = sys::kAudioServerPlugInIOOperationWriteMix;

inline AudioPlugInHost::Bundle driverBundle()
{
  return {TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST};
}

inline sys::AudioObjectPropertyAddress address(const char (&selector)[5], const char (&scope)[5] = "glob")
{
  return {sys::fourCC(selector), sys::fourCC(scope), sys::kAudioObjectPropertyElementMain};
}

template <typename T> std::vector<unsigned char> bytesOf(const T &value)
{
  std::vector<unsigned char> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

class DriverTest : public ::testing::Test
{
public:
  DriverTest()
  {
    HostClock::reset();
    host = std::make_unique<AudioPlugInHost>(driverBundle());
  }

  std::uint32_t readU32(sys::AudioObjectID object, const char (&selector)[5])
  {
    const AudioPlugInHost::PropertyData data = host->property(object, address(selector), 4);
    EXPECT_EQ(data.status, 0);
    std::uint32_t value = 0;
    if (data.bytes.size() == sizeof value) {
      std::memcpy(&value, data.bytes.data(), sizeof value);
    }
    return value;
  }

  sys::OSStatus writeU32(sys::AudioObjectID object, const char (&selector)[5], std::uint32_t value)
  {
    return host->setProperty(object, address(selector), bytesOf(value));
  }

  std::unique_ptr<AudioPlugInHost> host;
};

} // namespace driver_test
