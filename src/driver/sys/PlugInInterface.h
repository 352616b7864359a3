#pragma once

// The audio server's plug-in interface as the driver uses it: the driver interface table the
// server calls, the values passed through it (object ids, property addresses, time stamps, IO
// cycle information, stream formats) and the platform's numeric constants.
//
// The server finds the plug-in's factory by name, asks it for the plug-in type, asks the result
// for the driver interface (a COM-style QueryInterface on UUID bytes) and from then on calls the
// table's entries, from several threads at once: property calls from its request threads, the IO
// entries from each device's real-time IO thread.

#include "driver/sys/CoreFoundation.h"

#include <cstdint>
#include <sys/types.h>

namespace tolvane::audio::sys {

// A four-character code as the platform writes them: 'abcd' with 'a' in the high byte.
constexpr std::uint32_t fourCC(const char (&code)[5])
{
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

using OSStatus = std::int32_t;
using Boolean = std::uint8_t;
using AudioObjectID = std::uint32_t;
using AudioClassID = std::uint32_t;
using AudioObjectPropertySelector = std::uint32_t;
using AudioObjectPropertyScope = std::uint32_t;
using AudioObjectPropertyElement = std::uint32_t;

// COM conventions of the interface table.
using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using REFIID = CFUUIDBytes;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80000004);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80000005);

inline constexpr CFUUIDBytes kIUnknownUUID{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// 443ABAB8-E7B3-491A-B985-BEB9187030DB
inline constexpr CFUUIDBytes kAudioServerPlugInTypeUUID{
    {0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, 0xB9, 0x18, 0x70, 0x30, 0xDB}};
// EEA5773D-CC43-49F1-8E00-8F96E7D23B17
inline constexpr CFUUIDBytes kAudioServerPlugInDriverInterfaceUUID{
    {0xEE, 0xA5, 0x77, 0x3D, 0xCC, 0x43, 0x49, 0xF1, 0x8E, 0x00, 0x8F, 0x96, 0xE7, 0xD2, 0x3B, 0x17}};

// Result codes of the hardware calls.
inline constexpr OSStatus kAudioHardwareNoError = 0;
inline constexpr OSStatus kAudioHardwareIllegalOperationError = static_cast<OSStatus>(fourCC("nope"));
inline constexpr OSStatus kAudioHardwareBadObjectError = static_cast<OSStatus>(fourCC("!obj"));
inline constexpr OSStatus kAudioHardwareUnknownPropertyError = static_cast<OSStatus>(fourCC("who?"));
inline constexpr OSStatus kAudioHardwareBadPropertySizeError = static_cast<OSStatus>(fourCC("!siz"));
inline constexpr OSStatus kAudioHardwareUnsupportedOperationError = static_cast<OSStatus>(fourCC("unop"));

inline constexpr AudioObjectID kAudioObjectUnknown = 0;

// Classes.
inline constexpr AudioClassID kAudioObjectClassID = fourCC("aobj");
inline constexpr AudioClassID kAudioPlugInClassID = fourCC("aplg");
inline constexpr AudioClassID kAudioDeviceClassID = fourCC("adev");
inline constexpr AudioClassID kAudioStreamClassID = fourCC("astr");

// Scopes and the main element.
inline constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeGlobal = fourCC("glob");
inline constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeInput = fourCC("inpt");
inline constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeOutput = fourCC("outp");
inline constexpr AudioObjectPropertyElement kAudioObjectPropertyElementMain = 0;

// Properties of every object.
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyBaseClass = fourCC("bcls");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyClass = fourCC("clas");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyOwner = fourCC("stdv");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyName = fourCC("lnam");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyManufacturer = fourCC("lmak");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyOwnedObjects = fourCC("ownd");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyControlList = fourCC("ctrl");
inline constexpr AudioObjectPropertySelector kAudioObjectPropertyCustomPropertyInfoList = fourCC("cust");
// Properties of the plug-in.
inline constexpr AudioObjectPropertySelector kAudioPlugInPropertyDeviceList = fourCC("dev#");
inline constexpr AudioObjectPropertySelector kAudioPlugInPropertyTranslateUIDToDevice = fourCC("uidd");
inline constexpr AudioObjectPropertySelector kAudioPlugInPropertyResourceBundle = fourCC("rsrc");
// Properties of a device.
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceUID = fourCC("uid ");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyModelUID = fourCC("muid");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyTransportType = fourCC("tran");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyRelatedDevices = fourCC("akin");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyClockDomain = fourCC("clkd");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceIsAlive = fourCC("livn");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceIsRunning = fourCC("goin");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceCanBeDefaultDevice = fourCC("dflt");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyDeviceCanBeDefaultSystemDevice =
    fourCC("sflt");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyLatency = fourCC("ltnc");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertySafetyOffset = fourCC("saft");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyStreams = fourCC("stm#");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyBufferFrameSize = fourCC("fsiz");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyBufferFrameSizeRange = fourCC("fsz#");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyZeroTimeStampPeriod = fourCC("ring");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyNominalSampleRate = fourCC("nsrt");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyAvailableNominalSampleRates = fourCC("nsr#");
inline constexpr AudioObjectPropertySelector kAudioDevicePropertyIsHidden = fourCC("hidn");
// Properties of a stream.
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyIsActive = fourCC("sact");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyDirection = fourCC("sdir");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyTerminalType = fourCC("term");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyStartingChannel = fourCC("schn");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyLatency = fourCC("ltnc");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyVirtualFormat = fourCC("sfmt");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyPhysicalFormat = fourCC("pft ");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyAvailableVirtualFormats = fourCC("sfma");
inline constexpr AudioObjectPropertySelector kAudioStreamPropertyAvailablePhysicalFormats = fourCC("pfta");

inline constexpr std::uint32_t kAudioDeviceTransportTypeVirtual = fourCC("virt");
inline constexpr std::uint32_t kAudioStreamTerminalTypeMicrophone = fourCC("micr");
inline constexpr std::uint32_t kAudioStreamTerminalTypeSpeaker = fourCC("spkr");

inline constexpr std::uint32_t kAudioFormatLinearPCM = fourCC("lpcm");
inline constexpr std::uint32_t kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr std::uint32_t kAudioFormatFlagIsPacked = 1u << 3;

// IO operations.
inline constexpr std::uint32_t kAudioServerPlugInIOOperationReadInput = fourCC("read");
inline constexpr std::uint32_t kAudioServerPlugInIOOperationWriteMix = fourCC("rite");

inline constexpr std::uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
inline constexpr std::uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

struct AudioObjectPropertyAddress
{
  AudioObjectPropertySelector mSelector = 0;
  AudioObjectPropertyScope mScope = 0;
  AudioObjectPropertyElement mElement = 0;
};

struct AudioValueRange
{
  double mMinimum = 0;
  double mMaximum = 0;
};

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

struct AudioStreamRangedDescription
{
  AudioStreamBasicDescription mFormat;
  AudioValueRange mSampleRateRange;
};

struct AudioServerPlugInCustomPropertyInfo
{
  AudioObjectPropertySelector mSelector = 0;
  std::uint32_t mPropertyDataType = 0;
  std::uint32_t mQualifierDataType = 0;
};

struct AudioTimeStamp
{
  double mSampleTime = 0;
  std::uint64_t mHostTime = 0;
  double mRateScalar = 0;
  std::uint32_t mFlags = 0;
};

struct AudioServerPlugInIOCycleInfo
{
  std::uint64_t mIOCycleCounter = 0;
  std::uint32_t mNominalIOBufferFrameSize = 0;
  AudioTimeStamp mInputTime;
  AudioTimeStamp mOutputTime;
};

// Who asks: passed to AddDeviceClient and RemoveDeviceClient.
struct AudioServerPlugInClientInfo
{
  std::uint32_t mClientID = 0;
  pid_t mProcessID = 0;
};

// The server's side, handed to Initialize; defined by the server.
struct AudioServerPlugInHostInterface;
using AudioServerPlugInHostRef = const AudioServerPlugInHostInterface *;

struct CFDictionary;
using CFDictionaryRef = const CFDictionary *;

struct AudioServerPlugInDriverInterface;
using AudioServerPlugInDriverRef = AudioServerPlugInDriverInterface **;

// The table a driver reference points at, entries in the order the server expects them.
struct AudioServerPlugInDriverInterface
{
  void *_reserved;
  HRESULT (*QueryInterface)(void *driver, REFIID uuid, void **out);
  ULONG (*AddRef)(void *driver);
  ULONG (*Release)(void *driver);
  OSStatus (*Initialize)(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host);
  OSStatus (*CreateDevice)(AudioServerPlugInDriverRef driver, CFDictionaryRef description,
                           const AudioServerPlugInClientInfo *client, AudioObjectID *outDevice);
  OSStatus (*DestroyDevice)(AudioServerPlugInDriverRef driver, AudioObjectID device);
  OSStatus (*AddDeviceClient)(AudioServerPlugInDriverRef driver, AudioObjectID device,
                              const AudioServerPlugInClientInfo *client);
  OSStatus (*RemoveDeviceClient)(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                 const AudioServerPlugInClientInfo *client);
  OSStatus (*PerformDeviceConfigurationChange)(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                               std::uint64_t action, void *info);
  OSStatus (*AbortDeviceConfigurationChange)(AudioServerPlugInDriverRef driver, AudioObjectID device,
                                             std::uint64_t action, void *info);
  Boolean (*HasProperty)(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                         const AudioObjectPropertyAddress *address);
  OSStatus (*IsPropertySettable)(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                                 const AudioObjectPropertyAddress *address, Boolean *outSettable);
  OSStatus (*GetPropertyDataSize)(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                                  const AudioObjectPropertyAddress *address, std::uint32_t qualifierSize,
                                  const void *qualifier, std::uint32_t *outSize);
  OSStatus (*GetPropertyData)(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                              const AudioObjectPropertyAddress *address, std::uint32_t qualifierSize,
                              const void *qualifier, std::uint32_t capacity, std::uint32_t *outSize,
                              void *outData);
  OSStatus (*SetPropertyData)(AudioServerPlugInDriverRef driver, AudioObjectID object, pid_t client,
                              const AudioObjectPropertyAddress *address, std::uint32_t qualifierSize,
                              const void *qualifier, std::uint32_t size, const void *data);
  OSStatus (*StartIO)(AudioServerPlugInDriverRef driver, AudioObjectID device, std::uint32_t client);
  OSStatus (*StopIO)(AudioServerPlugInDriverRef driver, AudioObjectID device, std::uint32_t client);
  OSStatus (*GetZeroTimeStamp)(AudioServerPlugInDriverRef driver, AudioObjectID device, std::uint32_t client,
                               double *outSampleTime, std::uint64_t *outHostTime, std::uint64_t *outSeed);
  OSStatus (*WillDoIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID device, std::uint32_t client,
                                std::uint32_t operation, Boolean *outWillDo, Boolean *outWillDoInPlace);
  OSStatus (*BeginIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID device, std::uint32_t client,
                               std::uint32_t operation, std::uint32_t frames,
                               const AudioServerPlugInIOCycleInfo *cycle);
  OSStatus (*DoIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID device, AudioObjectID stream,
                            std::uint32_t client, std::uint32_t operation, std::uint32_t frames,
                            const AudioServerPlugInIOCycleInfo *cycle, void *mainBuffer,
                            void *secondaryBuffer);
  OSStatus (*EndIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID device, std::uint32_t client,
                             std::uint32_t operation, std::uint32_t frames,
                             const AudioServerPlugInIOCycleInfo *cycle);
};

// The type of a bundle's exported factory: called with the requested plug-in type.
using CFPlugInFactoryFunction = void *(*)(CFAllocatorRef allocator, CFUUIDRef typeUUID);

} // namespace tolvane::audio::sys
