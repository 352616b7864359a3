#pragma once

// CoreAudio's hardware layer, as the audio feature uses it: property queries and listeners on
// the system object and its devices, IO callbacks on devices, process taps and private aggregate
// devices; and the host clock that times everything audio.
//
// The audio feature reaches the platform only through this folder: one function per platform
// call, with the call's meaning, result codes (0 for success) and numeric constants kept. The
// buffer lists and time stamps the callbacks receive have the platform's shape. The value types,
// the constants and the host clock are the ones the audio driver declares.

#include "driver/sys/AudioTypes.h"
#include "driver/sys/HostClock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brimlock::audio::sys {

struct AudioBuffer
{
  std::uint32_t mNumberChannels = 0;
  std::uint32_t mDataByteSize = 0;
  void *mData = nullptr;
};

// A list of mNumberBuffers buffers laid out one after the other from mBuffers, as the platform
// hands them to a callback: the array runs past its declared length.
struct AudioBufferList
{
  std::uint32_t mNumberBuffers = 0;
  AudioBuffer mBuffers[1];
};

// Buffer i of a list (the list holds at least i + 1).
inline const AudioBuffer &bufferAt(const AudioBufferList &list, std::uint32_t i)
{
  return *(list.mBuffers + i);
}
inline AudioBuffer &bufferAt(AudioBufferList &list, std::uint32_t i)
{
  return *(list.mBuffers + i);
}

// An IO callback, run on the device's real-time IO thread once per cycle. Input data and time
// are null for a device without input, output data and time likewise.
using AudioDeviceIOProc = OSStatus (*)(AudioObjectID device, const AudioTimeStamp *now,
                                       const AudioBufferList *inputData, const AudioTimeStamp *inputTime,
                                       AudioBufferList *outputData, const AudioTimeStamp *outputTime,
                                       void *clientData);
struct IOProcRegistration;
using AudioDeviceIOProcID = IOProcRegistration *;

// A property listener, run on a notification thread with the addresses that changed.
using AudioObjectPropertyListenerProc = OSStatus (*)(AudioObjectID object, std::uint32_t addressCount,
                                                     const AudioObjectPropertyAddress *addresses,
                                                     void *clientData);

// AudioObjectGetPropertyDataSize.
OSStatus audioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                        std::uint32_t &size);
// AudioObjectGetPropertyData into size bytes at data; size becomes the bytes written.
OSStatus audioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                    std::uint32_t &size, void *data);
// AudioObjectGetPropertyData of a property whose value is a string (CFStringRef), as UTF-8.
OSStatus audioObjectGetPropertyString(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                      std::string &text);
// AudioObjectSetPropertyData.
OSStatus audioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                    std::uint32_t size, const void *data);
// AudioObjectAddPropertyListener, AudioObjectRemovePropertyListener.
OSStatus audioObjectAddPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                        AudioObjectPropertyListenerProc listener, void *clientData);
OSStatus audioObjectRemovePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                           AudioObjectPropertyListenerProc listener, void *clientData);

// AudioDeviceCreateIOProcID, AudioDeviceDestroyIOProcID.
OSStatus audioDeviceCreateIOProcID(AudioObjectID device, AudioDeviceIOProc proc, void *clientData,
                                   AudioDeviceIOProcID &procID);
OSStatus audioDeviceDestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID);
// AudioDeviceStart, AudioDeviceStop: the callback runs from the start; once the stop returns it
// is not running and will not run again.
OSStatus audioDeviceStart(AudioObjectID device, AudioDeviceIOProcID procID);
OSStatus audioDeviceStop(AudioObjectID device, AudioDeviceIOProcID procID);

// CATapDescription made with initExcludingProcesses:andDeviceUID:withStream:.
struct CATapDescription
{
  std::vector<AudioObjectID> excludedProcesses;
  std::string deviceUID;
  std::uint32_t stream = 0;
  std::string name;
  bool isPrivate = false;
  // CATapMuteBehavior: 0 leaves the tapped sound playing.
  std::int32_t muteBehavior = 0;
};
// AudioHardwareCreateProcessTap, AudioHardwareDestroyProcessTap.
OSStatus audioHardwareCreateProcessTap(const CATapDescription &description, AudioObjectID &tap);
OSStatus audioHardwareDestroyProcessTap(AudioObjectID tap);

// One entry of an aggregate device's tap list (keys "uid" and "drift").
struct AggregateTap
{
  std::string uid;
  bool driftCompensation = false;
};
// The description dictionary of an aggregate device: "name", "uid", "private", "tapautostart"
// and "taps"; no sub-devices.
struct AggregateDeviceDescription
{
  std::string name;
  std::string uid;
  bool isPrivate = false;
  bool tapAutoStart = false;
  std::vector<AggregateTap> taps;
};
// AudioHardwareCreateAggregateDevice, AudioHardwareDestroyAggregateDevice.
OSStatus audioHardwareCreateAggregateDevice(const AggregateDeviceDescription &description,
                                            AudioObjectID &device);
OSStatus audioHardwareDestroyAggregateDevice(AudioObjectID device);

} // namespace brimlock::audio::sys
