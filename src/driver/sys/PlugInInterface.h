#pragma once

// The audio server's plug-in interface as the driver uses it: the driver interface table the
// server calls, the values passed through it (object ids, property addresses, time stamps, IO
// cycle information) and the constants of the plug-in interface; the values and constants it
// shares with the rest of the platform are in AudioTypes.h.
//
// The server finds the plug-in's factory by name, asks it for the plug-in type, asks the result
// for the driver interface (a COM-style QueryInterface on UUID bytes) and from then on calls the
// table's entries, from several threads at once: property calls from its request threads, the IO
// entries from each device's real-time IO thread.

#include "driver/sys/AudioTypes.h"
#include "driver/sys/CoreFoundation.h"

#include <cstdint>
#include <sys/types.h>

namespace brimlock::audio::sys {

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

// IO operations.
inline constexpr std::uint32_t kAudioServerPlugInIOOperationReadInput = fourCC("read");
inline constexpr std::uint32_t kAudioServerPlugInIOOperationWriteMix = fourCC("rite");

struct AudioServerPlugInCustomPropertyInfo
{
  AudioObjectPropertySelector mSelector = 0;
  std::uint32_t mPropertyDataType = 0;
  std::uint32_t mQualifierDataType = 0;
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

} // namespace brimlock::audio::sys
