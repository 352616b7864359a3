#pragma once

// CoreAudio's hardware layer, as the audio feature uses it: property queries and listeners on
// the system object and its devices, IO callbacks on devices, process taps and private aggregate
// devices; and the host clock that times everything audio.
//
// The audio feature reaches the platform only through this folder: one function per platform
// call, with the call's meaning, result codes (0 for success) and numeric constants kept. The
// buffer lists and time stamps the callbacks receive have the platform's shape.

#include <cstdint>
#include <string>
#include <vector>

namespace brimlock::audio::sys {

// A four-character code as the platform writes them: 'abcd' with 'a' in the high byte.
constexpr std::uint32_t fourCC(const char (&code)[5])
{
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

using OSStatus = std::int32_t;
using AudioObjectID = std::uint32_t;
using AudioObjectPropertySelector = std::uint32_t;
using AudioObjectPropertyScope = std::uint32_t;
using AudioObjectPropertyElement = std::uint32_t;

inline constexpr OSStatus kAudioHardwareNoError = 0;
inline constexpr OSStatus kAudioHardwareUnspecifiedError = static_cast<OSStatus>(fourCC("what"));
inline constexpr OSStatus kAudioHardwareUnknownPropertyError = static_cast<OSStatus>(fourCC("who?"));
inline constexpr OSStatus kAudioHardwareBadPropertySizeError = static_cast<OSStatus>(fourCC("!siz"));
inline constexpr OSStatus kAudioHardwareIllegalOperationError = static_cast<OSStatus>(fourCC("nope"));
inline constexpr OSStatus kAudioHardwareBadObjectError = static_cast<OSStatus>(fourCC("!obj"));
inline constexpr OSStatus kAudioHardwareBadDeviceError = static_cast<OSStatus>(fourCC("!dev"));

inline constexpr AudioObjectID kAudioObjectUnknown = 0;
inline constexpr AudioObjectID kAudioObjectSystemObject = 1;

inline constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeGlobal = fourCC("glob");
inline constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeInput = fourCC("inpt");
inline constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeOutput = fourCC("outp");
inline constexpr AudioObjectPropertyElement kAudioObjectPropertyElementMain = 0;

inline constexpr AudioObjectPropertySelector kAudioObjectPropertyName = fourCC("lnam");
inline constexpr AudioObjectPropertySelector kAudioHardwarePropertyDevices = fourCC("dev#");
inline constexpr AudioObjectPropertySelector kAudioHardwarePropertyDefaultOutputDevice = fourCC("dOut");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceUID = fourCC("uid ");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyTransportType = fourCC("tran");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceIsAlive = fourCC("livn");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyNominalSampleRate = fourCC("nsrt");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyStreams = fourCC("stm#");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyVirtualFormat = fourCC("sfmt");
inline constexpr AudioObjectPropertySelector kAudioTapPropertyUID = fourCC("tuid");
inline constexpr AudioObjectPropertySelector kAudioTapPropertyFormat = fourCC("tfmt");

inline constexpr std::uint32_t kAudioDeviceTransportTypeBuiltIn = fourCC("bltn");
inline constexpr std::uint32_t kAudioDeviceTransportTypeAggregate = fourCC("grup");
inline constexpr std::uint32_t kAudioDeviceTransportTypeVirtual = fourCC("virt");
inline constexpr std::uint32_t kAudioDeviceTransportTypeUSB = fourCC("usb ");
inline constexpr std::uint32_t kAudioDeviceTransportTypeBluetooth = fourCC("blue");
inline constexpr std::uint32_t kAudioDeviceTransportTypeBluetoothLE = fourCC("blea");
inline constexpr std::uint32_t kAudioDeviceTransportTypeHDMI = fourCC("hdmi");
inline constexpr std::uint32_t kAudioDeviceTransportTypeDisplayPort = fourCC("dprt");
inline constexpr std::uint32_t kAudioDeviceTransportTypeAirPlay = fourCC("airp");
inline constexpr std::uint32_t kAudioDeviceTransportTypeThunderbolt = fourCC("thun");

inline constexpr std::uint32_t kAudioFormatLinearPCM = fourCC("lpcm");
inline constexpr std::uint32_t kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr std::uint32_t kAudioFormatFlagIsBigEndian = 1u << 1;
inline constexpr std::uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
inline constexpr std::uint32_t kAudioFormatFlagIsPacked = 1u << 3;
inline constexpr std::uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

inline constexpr std::uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
inline constexpr std::uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

struct AudioObjectPropertyAddress
{
  AudioObjectPropertySelector mSelector = 0;
  AudioObjectPropertyScope mScope = 0;
  AudioObjectPropertyElement mElement = 0;
};

// 40 bytes, as the platform lays it out.
struct AudioStreamBasicDescription
{
  double mSampleRate = 0;
  std::uint32_t mFormatID = 0;
  std::uint32_t mFormatFlags = 0;
  std::uint32_t mBytesPerPacket = 0;
  std::uint32_t mFramesPerPacket = 0;
  std::uint32_t mBytesPerFrame = 0;
  std::uint32_t mChannelsPerFrame = 0;
  std::uint32_t mBitsPerChannel = 0;
  std::uint32_t mReserved = 0;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

struct AudioTimeStamp
{
  double mSampleTime = 0;
  std::uint64_t mHostTime = 0;
  double mRateScalar = 0;
  std::uint64_t mWordClockTime = 0;
  std::uint64_t mSMPTETime[3] = {};
  std::uint32_t mFlags = 0;
  std::uint32_t mReserved = 0;
};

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

// The ratio that turns host clock ticks into nanoseconds: ns = ticks * numer / denom.
struct MachTimebaseInfo
{
  std::uint32_t numer = 0;
  std::uint32_t denom = 0;
};
// mach_absolute_time: the host clock in ticks; the only system call an IO callback makes.
std::uint64_t machAbsoluteTime();
// mach_timebase_info; 0 on success.
int machTimebaseInfo(MachTimebaseInfo &info);

} // namespace brimlock::audio::sys
