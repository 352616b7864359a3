// TolvaneAudio: an audio server plug-in with two virtual devices on one 48 kHz timeline.
//
// The bridge (an output device the GUI program plays into) writes what the server mixes into it
// to a timeline ring at its output sample time; the microphone (an input device any program can
// record from) reads the ring 1024 frames behind its input sample time. The microphone is silent
// while muted, while nothing plays into the bridge, and once the bridge has not been written for a
// quarter of a second.
//
// Every object is fixed and every answer is a constant or a read of the IO state: nothing is
// created, configured or freed at run time. The property side never blocks; the IO entries run
// on the server's real-time threads and neither allocate, lock, log nor block: their only system
// call is the host clock read.

#include "driver/TimelineRing.h"
#include "driver/TolvaneAudioContract.h"
#include "driver/sys/CoreFoundation.h"
#include "driver/sys/HostClock.h"
#include "driver/sys/PlugInInterface.h"

#include <atomic>
#include <cmath>
#include <cstring>

using namespace brimlock::audio::sys;

namespace {

// Objects.
constexpr AudioObjectID kPlugIn = 1;
constexpr AudioObjectID kMicrophone = 2;
constexpr AudioObjectID kBridge = 3;
constexpr AudioObjectID kMicrophoneStream = 4;
constexpr AudioObjectID kBridgeStream = 5;

bool isDevice(AudioObjectID id)
{
  return id == kMicrophone || id == kBridge;
}

bool isStream(AudioObjectID id)
{
  return id == kMicrophoneStream || id == kBridgeStream;
}

bool isInputSide(AudioObjectID id)
{
  return id == kMicrophone || id == kMicrophoneStream;
}

// Custom properties, shared with the GUI program through the audio server.
constexpr AudioObjectPropertySelector kDriverVersion = brimlock::audio::kDriverVersionProperty;
constexpr AudioObjectPropertySelector kFlush = brimlock::audio::kDriverFlushProperty;
constexpr AudioObjectPropertySelector kMute = brimlock::audio::kDriverMuteProperty;
constexpr std::uint32_t kDriverVersionValue = brimlock::audio::kDriverVersion;
static_assert(kDriverVersion == fourCC("tvvr") && kFlush == fourCC("tvfl") && kMute == fourCC("tvmu"));

constexpr double kSampleRate = 48000.0;
constexpr std::uint32_t kBufferFrameSize = 512;
constexpr std::uint32_t kZeroTimeStampPeriod = 512;
constexpr std::uint32_t kMicrophoneLatency = 1024;
constexpr std::uint32_t kMaxIOFrames = tolvane::audio::TimelineRing::kSlots;
// The microphone falls silent once the bridge has not been written for this long.
constexpr double kLiveWindowSeconds = 0.25;

// Texts, made once at load.
const CFStringRef kPlugInName = cfStringMakeConstant("Tolvane Audio");
const CFStringRef kMicrophoneName = cfStringMakeConstant("Tolvane Microphone");
const CFStringRef kBridgeName = cfStringMakeConstant("Tolvane Audio Bridge");
const CFStringRef kManufacturer = cfStringMakeConstant("Tolvane");
// The GUI program finds the devices by these identifiers.
const CFStringRef kMicrophoneUID = cfStringMakeConstant(brimlock::audio::kDriverMicrophoneUid);
const CFStringRef kBridgeUID = cfStringMakeConstant(brimlock::audio::kDriverBridgeUid);
const CFStringRef kModelUID = cfStringMakeConstant(brimlock::audio::kDriverModelUid);
const CFStringRef kResourceBundle = cfStringMakeConstant("");

const CFUUIDRef kPlugInType = cfUUIDGetConstantUUIDWithBytes(kAudioServerPlugInTypeUUID);
const CFUUIDRef kIUnknown = cfUUIDGetConstantUUIDWithBytes(kIUnknownUUID);
const CFUUIDRef kDriverInterface = cfUUIDGetConstantUUIDWithBytes(kAudioServerPlugInDriverInterfaceUUID);

constexpr AudioStreamBasicDescription kStreamFormat{kSampleRate,
                                                    kAudioFormatLinearPCM,
                                                    kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
                                                    4,
                                                    1,
                                                    4,
                                                    1,
                                                    32,
                                                    0};
constexpr AudioValueRange kSampleRateRange{kSampleRate, kSampleRate};

constexpr AudioServerPlugInCustomPropertyInfo kCustomProperties[] = {
    {kDriverVersion, 0, 0}, {kFlush, 0, 0}, {kMute, 0, 0}};

// The driver reference handed to the server: the address of a pointer to the table.
extern AudioServerPlugInDriverInterface interface;
AudioServerPlugInDriverInterface *interfacePtr = &interface;
const AudioServerPlugInDriverRef driver = &interfacePtr;

std::atomic<std::uint32_t> refs{1};
AudioServerPlugInHostRef host = nullptr;

// The clock, set by Initialize.
double ticksPerSecond = 1.0;
double ticksPerFrame = 1.0;
std::uint64_t origin = 0;

// The IO state shared by the property side and the IO threads.
std::atomic<std::uint32_t> muted{1};
std::atomic<std::uint32_t> activeInput{0};
std::atomic<std::uint32_t> activeOutput{0};
// Host time of the last bridge write; 0 means none since Initialize.
std::atomic<std::uint64_t> lastWriteHost{0};

tolvane::audio::TimelineRing ring;

// --- Clock and IO state ---

std::uint64_t currentFrame()
{
  const std::uint64_t elapsed = machAbsoluteTime() - origin;
  return static_cast<std::uint64_t>(static_cast<double>(elapsed) / ticksPerFrame);
}

void reset()
{
  MachTimebaseInfo timebase;
  if (machTimebaseInfo(timebase) == kKernSuccess && timebase.numer != 0 && timebase.denom != 0) {
    ticksPerSecond = static_cast<double>(timebase.denom) * 1000000000.0 / static_cast<double>(timebase.numer);
  }
  ticksPerFrame = ticksPerSecond / kSampleRate;
  origin = machAbsoluteTime();
  ring.clear(0);
  muted.store(1);
  activeInput.store(0);
  activeOutput.store(0);
  lastWriteHost.store(0);
}

void flush()
{
  ring.clear(currentFrame());
}

std::atomic<std::uint32_t> &runningCount(AudioObjectID device)
{
  return device == kMicrophone ? activeInput : activeOutput;
}

// --- Properties ---

// One property value, ready to be handed out whole.
struct Value
{
  alignas(8) unsigned char bytes[64];
  std::uint32_t size = 0;
  // Set when the value is a string: it is retained once for the caller that receives it.
  CFStringRef string = nullptr;

  template <typename T> void set(const T &value)
  {
    static_assert(sizeof(T) <= sizeof(bytes));
    std::memcpy(bytes, &value, sizeof(T));
    size = sizeof(T);
  }
  void setString(CFStringRef text)
  {
    set(text);
    string = text;
  }
  void setIds(std::initializer_list<AudioObjectID> ids)
  {
    size = 0;
    for (AudioObjectID id : ids) {
      std::memcpy(bytes + size, &id, sizeof id);
      size += sizeof id;
    }
  }
  void setEmpty() { size = 0; }
};

// The device UID that a 'uidd' qualifier names: 2, 3 or 0.
AudioObjectID deviceForUID(const void *qualifier)
{
  CFTypeRef uid = nullptr;
  std::memcpy(&uid, qualifier, sizeof uid);
  if (uid == nullptr) {
    return kAudioObjectUnknown;
  }
  if (cfEqual(uid, kMicrophoneUID)) {
    return kMicrophone;
  }
  if (cfEqual(uid, kBridgeUID)) {
    return kBridge;
  }
  return kAudioObjectUnknown;
}

// Whether a device's own objects belong to this scope: the global scope or its direction.
bool inDeviceScope(AudioObjectID device, AudioObjectPropertyScope scope)
{
  const AudioObjectPropertyScope direction =
      device == kMicrophone ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
  return scope == kAudioObjectPropertyScopeGlobal || scope == direction;
}

// Answers the properties every object has; false when the selector is not one of them.
bool lookUpObject(AudioObjectID id, const AudioObjectPropertyAddress &address, Value &value)
{
  const bool device = isDevice(id);
  const bool input = isInputSide(id);
  switch (address.mSelector) {
  case kAudioObjectPropertyBaseClass:
    value.set(kAudioObjectClassID);
    return true;
  case kAudioObjectPropertyClass:
    value.set(id == kPlugIn ? kAudioPlugInClassID : device ? kAudioDeviceClassID : kAudioStreamClassID);
    return true;
  case kAudioObjectPropertyOwner:
    value.set(id == kPlugIn ? kAudioObjectUnknown : device ? kPlugIn : input ? kMicrophone : kBridge);
    return true;
  case kAudioObjectPropertyName:
    value.setString(id == kPlugIn ? kPlugInName : input ? kMicrophoneName : kBridgeName);
    return true;
  case kAudioObjectPropertyManufacturer:
    value.setString(kManufacturer);
    return true;
  case kAudioObjectPropertyOwnedObjects:
    if (id == kPlugIn) {
      value.setIds({kMicrophone, kBridge});
    } else if (device && inDeviceScope(id, address.mScope)) {
      value.setIds({input ? kMicrophoneStream : kBridgeStream});
    } else {
      value.setEmpty();
    }
    return true;
  case kAudioObjectPropertyControlList:
    value.setEmpty();
    return true;
  case kAudioObjectPropertyCustomPropertyInfoList:
    if (id == kMicrophone) {
      value.set(kCustomProperties);
    } else if (id == kBridge) {
      value.set(kCustomProperties[0]);
    } else {
      value.setEmpty();
    }
    return true;
  default:
    return false;
  }
}

// The plug-in's own properties.
OSStatus lookUpPlugIn(const AudioObjectPropertyAddress &address, std::uint32_t qualifierSize,
                      const void *qualifier, Value &value)
{
  switch (address.mSelector) {
  case kAudioPlugInPropertyDeviceList:
    value.setIds({kMicrophone, kBridge});
    return 0;
  case kAudioPlugInPropertyTranslateUIDToDevice:
    if (qualifierSize != sizeof(CFStringRef) || qualifier == nullptr) {
      return kAudioHardwareBadPropertySizeError;
    }
    value.set(deviceForUID(qualifier));
    return 0;
  case kAudioPlugInPropertyResourceBundle:
    value.setString(kResourceBundle);
    return 0;
  default:
    return kAudioHardwareUnknownPropertyError;
  }
}

// A device's own properties.
OSStatus lookUpDevice(AudioObjectID id, const AudioObjectPropertyAddress &address, Value &value)
{
  const bool input = isInputSide(id);
  switch (address.mSelector) {
  case kAudioDevicePropertyDeviceUID:
    value.setString(input ? kMicrophoneUID : kBridgeUID);
    return 0;
  case kAudioDevicePropertyModelUID:
    value.setString(kModelUID);
    return 0;
  case kAudioDevicePropertyTransportType:
    value.set(kAudioDeviceTransportTypeVirtual);
    return 0;
  case kAudioDevicePropertyRelatedDevices:
    value.setIds({kMicrophone, kBridge});
    return 0;
  case kAudioDevicePropertyClockDomain:
  case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice:
  case kAudioDevicePropertySafetyOffset:
  case kAudioDevicePropertyIsHidden:
    value.set(std::uint32_t{0});
    return 0;
  case kAudioDevicePropertyDeviceIsAlive:
    value.set(std::uint32_t{1});
    return 0;
  case kAudioDevicePropertyDeviceIsRunning:
    value.set(runningCount(id).load());
    return 0;
  case kAudioDevicePropertyDeviceCanBeDefaultDevice:
    value.set(std::uint32_t{input && address.mScope == kAudioObjectPropertyScopeInput ? 1u : 0u});
    return 0;
  case kAudioDevicePropertyLatency:
    value.set(input ? kMicrophoneLatency : std::uint32_t{0});
    return 0;
  case kAudioDevicePropertyStreams:
    // Hosts list a device's streams in the global scope as well as in its direction.
    if (inDeviceScope(id, address.mScope)) {
      value.setIds({input ? kMicrophoneStream : kBridgeStream});
    } else {
      value.setEmpty();
    }
    return 0;
  case kAudioDevicePropertyBufferFrameSize:
    value.set(kBufferFrameSize);
    return 0;
  case kAudioDevicePropertyBufferFrameSizeRange:
    value.set(AudioValueRange{kBufferFrameSize, kBufferFrameSize});
    return 0;
  case kAudioDevicePropertyZeroTimeStampPeriod:
    value.set(kZeroTimeStampPeriod);
    return 0;
  case kAudioDevicePropertyNominalSampleRate:
    value.set(kSampleRate);
    return 0;
  case kAudioDevicePropertyAvailableNominalSampleRates:
    value.set(kSampleRateRange);
    return 0;
  case kDriverVersion:
    value.set(kDriverVersionValue);
    return 0;
  case kFlush:
    if (!input) {
      return kAudioHardwareUnknownPropertyError;
    }
    value.set(std::uint32_t{0});
    return 0;
  case kMute:
    if (!input) {
      return kAudioHardwareUnknownPropertyError;
    }
    value.set(muted.load());
    return 0;
  default:
    return kAudioHardwareUnknownPropertyError;
  }
}

// A stream's own properties.
OSStatus lookUpStream(AudioObjectID id, const AudioObjectPropertyAddress &address, Value &value)
{
  const bool input = isInputSide(id);
  switch (address.mSelector) {
  case kAudioStreamPropertyIsActive:
  case kAudioStreamPropertyStartingChannel:
    value.set(std::uint32_t{1});
    return 0;
  case kAudioStreamPropertyDirection:
    value.set(std::uint32_t{input ? 1u : 0u});
    return 0;
  case kAudioStreamPropertyTerminalType:
    value.set(input ? kAudioStreamTerminalTypeMicrophone : kAudioStreamTerminalTypeSpeaker);
    return 0;
  case kAudioStreamPropertyLatency:
    value.set(std::uint32_t{0});
    return 0;
  case kAudioStreamPropertyVirtualFormat:
  case kAudioStreamPropertyPhysicalFormat:
    value.set(kStreamFormat);
    return 0;
  case kAudioStreamPropertyAvailableVirtualFormats:
  case kAudioStreamPropertyAvailablePhysicalFormats:
    value.set(AudioStreamRangedDescription{kStreamFormat, kSampleRateRange});
    return 0;
  default:
    return kAudioHardwareUnknownPropertyError;
  }
}

// Looks the property up; 0 with the value filled, or the error.
OSStatus lookUp(AudioObjectID id, const AudioObjectPropertyAddress &address, std::uint32_t qualifierSize,
                const void *qualifier, Value &value)
{
  if (lookUpObject(id, address, value)) {
    return 0;
  }
  if (id == kPlugIn) {
    return lookUpPlugIn(address, qualifierSize, qualifier, value);
  }
  if (isDevice(id)) {
    return lookUpDevice(id, address, value);
  }
  if (isStream(id)) {
    return lookUpStream(id, address, value);
  }
  return kAudioHardwareUnknownPropertyError;
}

// The property query behind HasProperty, IsPropertySettable, GetPropertyDataSize and
// GetPropertyData; with no output buffer it only reports the size.
OSStatus property(AudioObjectID id, const AudioObjectPropertyAddress *address, std::uint32_t qualifierSize,
                  const void *qualifier, std::uint32_t capacity, std::uint32_t *outSize, void *out)
{
  if (address == nullptr || outSize == nullptr) {
    return kAudioHardwareIllegalOperationError;
  }
  if (id == kAudioObjectUnknown || id > kBridgeStream) {
    return kAudioHardwareBadObjectError;
  }
  Value value;
  if (const OSStatus status = lookUp(id, *address, qualifierSize, qualifier, value); status != 0) {
    return status;
  }
  *outSize = value.size;
  if (out == nullptr) {
    return 0;
  }
  // A list is handed out whole or not at all.
  if (capacity < value.size) {
    return kAudioHardwareBadPropertySizeError;
  }
  if (value.string != nullptr) {
    cfRetain(value.string);
  }
  std::memcpy(out, value.bytes, value.size);
  return 0;
}

// --- Interface entries ---

HRESULT query(void *, REFIID uuid, void **out)
{
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = nullptr;
  const CFUUIDRef asked = cfUUIDCreateFromUUIDBytes(nullptr, uuid);
  const bool known = cfEqual(asked, kIUnknown) || cfEqual(asked, kDriverInterface);
  cfRelease(asked);
  if (!known) {
    return E_NOINTERFACE;
  }
  refs.fetch_add(1);
  *out = driver;
  return S_OK;
}

ULONG add(void *)
{
  return refs.fetch_add(1) + 1;
}

ULONG release(void *)
{
  // The driver lives until the server unloads it: the count never falls below 1.
  std::uint32_t count = refs.load();
  while (count > 1 && !refs.compare_exchange_weak(count, count - 1)) {
  }
  return refs.load();
}

OSStatus initialize(AudioServerPlugInDriverRef, AudioServerPlugInHostRef hostInterface)
{
  host = hostInterface;
  reset();
  return 0;
}

OSStatus create(AudioServerPlugInDriverRef, CFDictionaryRef, const AudioServerPlugInClientInfo *,
                AudioObjectID *)
{
  return kAudioHardwareUnsupportedOperationError;
}

OSStatus destroy(AudioServerPlugInDriverRef, AudioObjectID)
{
  return kAudioHardwareUnsupportedOperationError;
}

OSStatus client(AudioServerPlugInDriverRef, AudioObjectID device, const AudioServerPlugInClientInfo *)
{
  return isDevice(device) ? 0 : kAudioHardwareBadObjectError;
}

OSStatus config(AudioServerPlugInDriverRef, AudioObjectID device, std::uint64_t, void *)
{
  return isDevice(device) ? 0 : kAudioHardwareBadObjectError;
}

Boolean has(AudioServerPlugInDriverRef, AudioObjectID id, pid_t, const AudioObjectPropertyAddress *address)
{
  // The UID translation needs its qualifier to answer its size, yet the plug-in has it.
  if (id == kPlugIn && address != nullptr && address->mSelector == kAudioPlugInPropertyTranslateUIDToDevice) {
    return 1;
  }
  std::uint32_t size = 0;
  return property(id, address, 0, nullptr, 0, &size, nullptr) == 0 ? 1 : 0;
}

OSStatus settable(AudioServerPlugInDriverRef, AudioObjectID id, pid_t,
                  const AudioObjectPropertyAddress *address, Boolean *outSettable)
{
  const bool translation =
      id == kPlugIn && address != nullptr && address->mSelector == kAudioPlugInPropertyTranslateUIDToDevice;
  if (!translation) {
    std::uint32_t size = 0;
    if (const OSStatus status = property(id, address, 0, nullptr, 0, &size, nullptr); status != 0) {
      return status;
    }
  }
  if (outSettable == nullptr) {
    return kAudioHardwareIllegalOperationError;
  }
  *outSettable = id == kMicrophone && (address->mSelector == kFlush || address->mSelector == kMute) ? 1 : 0;
  return 0;
}

OSStatus getSize(AudioServerPlugInDriverRef, AudioObjectID id, pid_t,
                 const AudioObjectPropertyAddress *address, std::uint32_t qualifierSize,
                 const void *qualifier, std::uint32_t *outSize)
{
  return property(id, address, qualifierSize, qualifier, 0, outSize, nullptr);
}

OSStatus get(AudioServerPlugInDriverRef, AudioObjectID id, pid_t, const AudioObjectPropertyAddress *address,
             std::uint32_t qualifierSize, const void *qualifier, std::uint32_t capacity,
             std::uint32_t *outSize, void *outData)
{
  return property(id, address, qualifierSize, qualifier, capacity, outSize, outData);
}

OSStatus set(AudioServerPlugInDriverRef, AudioObjectID id, pid_t, const AudioObjectPropertyAddress *address,
             std::uint32_t, const void *, std::uint32_t size, const void *data)
{
  if (id != kMicrophone || address == nullptr) {
    return kAudioHardwareUnknownPropertyError;
  }
  if (address->mSelector != kFlush && address->mSelector != kMute) {
    return kAudioHardwareUnsupportedOperationError;
  }
  if (size != sizeof(std::uint32_t) || data == nullptr) {
    return kAudioHardwareBadPropertySizeError;
  }
  if (address->mSelector == kMute) {
    std::uint32_t flag = 0;
    std::memcpy(&flag, data, sizeof flag);
    muted.store(flag != 0 ? 1 : 0);
  }
  // Nothing written before this moment is ever read again.
  flush();
  return 0;
}

OSStatus start(AudioServerPlugInDriverRef, AudioObjectID device, std::uint32_t)
{
  if (!isDevice(device)) {
    return kAudioHardwareBadObjectError;
  }
  runningCount(device).fetch_add(1);
  return 0;
}

OSStatus stop(AudioServerPlugInDriverRef, AudioObjectID device, std::uint32_t)
{
  if (!isDevice(device)) {
    return kAudioHardwareBadObjectError;
  }
  std::atomic<std::uint32_t> &count = runningCount(device);
  std::uint32_t running = count.load();
  while (running != 0 && !count.compare_exchange_weak(running, running - 1)) {
  }
  // Without a player the microphone stays silent until a client unmutes it again.
  if (device == kBridge && activeOutput.load() == 0) {
    muted.store(1);
    flush();
  }
  return 0;
}

OSStatus timestamp(AudioServerPlugInDriverRef, AudioObjectID device, std::uint32_t, double *outSampleTime,
                   std::uint64_t *outHostTime, std::uint64_t *outSeed)
{
  if (!isDevice(device) || outSampleTime == nullptr || outHostTime == nullptr || outSeed == nullptr) {
    return kAudioHardwareIllegalOperationError;
  }
  const std::uint64_t frame = currentFrame() & ~std::uint64_t{kZeroTimeStampPeriod - 1};
  *outSampleTime = static_cast<double>(frame);
  *outHostTime = origin + static_cast<std::uint64_t>(static_cast<double>(frame) * ticksPerFrame);
  *outSeed = 1;
  return 0;
}

OSStatus will(AudioServerPlugInDriverRef, AudioObjectID device, std::uint32_t, std::uint32_t operation,
              Boolean *outWillDo, Boolean *outInPlace)
{
  if (!isDevice(device) || outWillDo == nullptr || outInPlace == nullptr) {
    return kAudioHardwareIllegalOperationError;
  }
  *outWillDo = (device == kMicrophone && operation == kAudioServerPlugInIOOperationReadInput) ||
               (device == kBridge && operation == kAudioServerPlugInIOOperationWriteMix);
  *outInPlace = 1;
  return 0;
}

OSStatus begin(AudioServerPlugInDriverRef, AudioObjectID, std::uint32_t, std::uint32_t, std::uint32_t,
               const AudioServerPlugInIOCycleInfo *)
{
  return 0;
}

bool validSampleTime(const AudioTimeStamp &time)
{
  return (time.mFlags & kAudioTimeStampSampleTimeValid) != 0 && std::isfinite(time.mSampleTime) &&
         time.mSampleTime >= 0.0 && time.mSampleTime < 9223372036854775808.0;
}

OSStatus io(AudioServerPlugInDriverRef, AudioObjectID device, AudioObjectID stream, std::uint32_t,
            std::uint32_t operation, std::uint32_t frames, const AudioServerPlugInIOCycleInfo *cycle,
            void *mainBuffer, void *)
{
  if (cycle == nullptr || mainBuffer == nullptr || frames > kMaxIOFrames) {
    return kAudioHardwareIllegalOperationError;
  }
  auto *samples = static_cast<float *>(mainBuffer);
  if (device == kBridge && stream == kBridgeStream && operation == kAudioServerPlugInIOOperationWriteMix) {
    if (!validSampleTime(cycle->mOutputTime)) {
      return kAudioHardwareIllegalOperationError;
    }
    ring.write(static_cast<std::uint64_t>(cycle->mOutputTime.mSampleTime), samples, frames);
    lastWriteHost.store(machAbsoluteTime());
    return 0;
  }
  if (device == kMicrophone && stream == kMicrophoneStream &&
      operation == kAudioServerPlugInIOOperationReadInput) {
    if (!validSampleTime(cycle->mInputTime)) {
      std::memset(samples, 0, frames * sizeof(float));
      return kAudioHardwareIllegalOperationError;
    }
    const double start = cycle->mInputTime.mSampleTime - static_cast<double>(kMicrophoneLatency);
    const std::uint64_t now = machAbsoluteTime();
    const std::uint64_t last = lastWriteHost.load();
    const bool live = start >= 0.0 && muted.load() == 0 && activeOutput.load() != 0 && last != 0 &&
                      static_cast<double>(now - last) < kLiveWindowSeconds * ticksPerSecond;
    const std::uint64_t first = live ? static_cast<std::uint64_t>(start) : 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
      samples[i] = live ? ring.read(first + i) : 0.0f;
    }
    return 0;
  }
  return kAudioHardwareUnsupportedOperationError;
}

AudioServerPlugInDriverInterface interface = {
    nullptr,  query,   add, release, initialize, create, destroy,   client, client, config, config, has,
    settable, getSize, get, set,     start,      stop,   timestamp, will,   begin,  io,     begin};

} // namespace

// The bundle's entry, registered in its Info.plist for the audio server plug-in type.
extern "C" __attribute__((visibility("default"))) void *TolvaneAudioFactory(CFAllocatorRef,
                                                                            CFUUIDRef requestedType)
{
  if (requestedType == nullptr || !cfEqual(requestedType, kPlugInType)) {
    return nullptr;
  }
  return driver;
}
