#pragma once

// AudioUnit's output units, as the audio feature uses them: the HAL output unit that plays into
// one device through a render callback. One function per platform call, meaning and result codes
// kept.

#include "gui/audio/sys/CoreAudio.h"

#include <cstdint>

namespace brimlock::audio::sys {

struct AudioComponentOpaque;
struct AudioComponentInstanceOpaque;
using AudioComponent = AudioComponentOpaque *;
using AudioUnit = AudioComponentInstanceOpaque *;
using AudioUnitPropertyID = std::uint32_t;
using AudioUnitScope = std::uint32_t;
using AudioUnitElement = std::uint32_t;

inline constexpr std::uint32_t kAudioUnitType_Output = fourCC("auou");
inline constexpr std::uint32_t kAudioUnitSubType_HALOutput = fourCC("ahal");
inline constexpr std::uint32_t kAudioUnitManufacturer_Apple = fourCC("appl");

inline constexpr AudioUnitScope kAudioUnitScope_Global = 0;
inline constexpr AudioUnitScope kAudioUnitScope_Input = 1;
inline constexpr AudioUnitScope kAudioUnitScope_Output = 2;

inline constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_CurrentDevice = 2000;
inline constexpr AudioUnitPropertyID kAudioOutputUnitProperty_EnableIO = 2003;

struct AudioComponentDescription
{
  std::uint32_t componentType = 0;
  std::uint32_t componentSubType = 0;
  std::uint32_t componentManufacturer = 0;
  std::uint32_t componentFlags = 0;
  std::uint32_t componentFlagsMask = 0;
};

// A render callback: fills ioData with numberFrames frames for the unit to play, on the unit's
// real-time render thread.
using AURenderCallback = OSStatus (*)(void *refCon, std::uint32_t *ioActionFlags,
                                      const AudioTimeStamp *timeStamp, std::uint32_t busNumber,
                                      std::uint32_t numberFrames, AudioBufferList *ioData);
// 16 bytes, as the platform lays it out.
struct AURenderCallbackStruct
{
  AURenderCallback inputProc = nullptr;
  void *inputProcRefCon = nullptr;
};
static_assert(sizeof(AURenderCallbackStruct) == 16);

// AudioComponentFindNext after `previous` (null: from the first); null when none matches.
AudioComponent audioComponentFindNext(AudioComponent previous, const AudioComponentDescription &description);
// AudioComponentInstanceNew, AudioComponentInstanceDispose.
OSStatus audioComponentInstanceNew(AudioComponent component, AudioUnit &unit);
OSStatus audioComponentInstanceDispose(AudioUnit unit);
// AudioUnitSetProperty.
OSStatus audioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID property, AudioUnitScope scope,
                              AudioUnitElement element, const void *data, std::uint32_t size);
// AudioUnitInitialize, AudioUnitUninitialize, AudioOutputUnitStart, AudioOutputUnitStop.
OSStatus audioUnitInitialize(AudioUnit unit);
OSStatus audioUnitUninitialize(AudioUnit unit);
OSStatus audioOutputUnitStart(AudioUnit unit);
OSStatus audioOutputUnitStop(AudioUnit unit);

} // namespace brimlock::audio::sys
