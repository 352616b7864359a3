#include "standin/audio/SimulatedAudioState.h"

#include "standin/audio/CoreFoundationObjects.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace brimlock::standin::audiosystem {

namespace {

// A program's start, run by the first call of the layer. The lock is recursive because the start
// itself calls the layer; other threads wait on it until the start is over.
std::recursive_mutex g_startMutex;
std::atomic<void (*)()> g_pendingStart{nullptr};
bool g_starting = false;

void runPendingStart()
{
  std::lock_guard lock(g_startMutex);
  void (*start)() = g_pendingStart.load();
  if (start == nullptr || g_starting) {
    return;
  }
  g_starting = true;
  start();
  g_pendingStart = nullptr;
  g_starting = false;
}

} // namespace

State &state()
{
  static State instance;
  if (g_pendingStart.load() != nullptr) {
    runPendingStart();
  }
  return instance;
}

void setPendingStart(void (*start)())
{
  g_pendingStart = start;
}

Device *findDevice(State &s, ObjectID id)
{
  const auto it =
      std::find_if(s.devices.begin(), s.devices.end(), [id](const Device &d) { return d.id == id; });
  return it == s.devices.end() ? nullptr : &*it;
}

SimulatedAudioSystem::ProcessTap *findTap(State &s, ObjectID id)
{
  const auto it = std::find_if(s.taps.begin(), s.taps.end(), [id](const auto &t) { return t.id == id; });
  return it == s.taps.end() ? nullptr : &*it;
}

namespace {

template <typename T> std::vector<unsigned char> bytesOf(const T &value)
{
  std::vector<unsigned char> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// A property of one of the driver's devices, as the audio server answers it from the driver:
// a device's stream format is its first stream's in that scope.
std::optional<std::vector<unsigned char>> driverProperty(State &s, const Device &device,
                                                         const asys::AudioObjectPropertyAddress &address,
                                                         asys::OSStatus &status)
{
  asys::AudioObjectID object = device.driverObject;
  asys::AudioObjectPropertyAddress query = address;
  if (address.mSelector == asys::kAudioStreamPropertyVirtualFormat) {
    const asys::AudioObjectPropertyAddress streams{asys::kAudioDevicePropertyStreams, address.mScope, 0};
    const AudioPlugInHost::PropertyData list = s.driver->property(object, streams, 64);
    if (list.status != 0 || list.bytes.size() < sizeof(asys::AudioObjectID)) {
      status = list.status != 0 ? list.status : asys::kAudioHardwareUnknownPropertyError;
      return std::nullopt;
    }
    std::memcpy(&object, list.bytes.data(), sizeof object);
    query.mScope = asys::kAudioObjectPropertyScopeGlobal;
  }
  const AudioPlugInHost::PropertyData data = s.driver->property(object, query, 256);
  status = data.status;
  if (status != 0) {
    return std::nullopt;
  }
  return data.bytes;
}

// A property of a hardware device, a tap or the system object as plain bytes (strings apart).
std::optional<std::vector<unsigned char>> ownProperty(State &s, ObjectID object,
                                                      const asys::AudioObjectPropertyAddress &address,
                                                      asys::OSStatus &status)
{
  status = 0;
  if (object == asys::kAudioObjectSystemObject) {
    if (address.mSelector == asys::kAudioHardwarePropertyDevices) {
      std::vector<unsigned char> bytes;
      for (const Device &device : s.devices) {
        const auto id = bytesOf(device.id);
        bytes.insert(bytes.end(), id.begin(), id.end());
      }
      return bytes;
    }
    if (address.mSelector == asys::kAudioHardwarePropertyDefaultOutputDevice) {
      return bytesOf(s.defaultOutput);
    }
    status = asys::kAudioHardwareUnknownPropertyError;
    return std::nullopt;
  }
  if (const auto *tap = findTap(s, object)) {
    if (address.mSelector == asys::kAudioTapPropertyFormat) {
      const Device *tapped = nullptr;
      for (const Device &device : s.devices) {
        if (device.spec.uid == tap->description.deviceUID) {
          tapped = &device;
        }
      }
      Format format = SimulatedAudioSystem::floatFormat(
          tapped ? tapped->spec.outputFormat.mSampleRate : 48000.0,
          tapped ? std::clamp<std::uint32_t>(tapped->spec.outputFormat.mChannelsPerFrame, 1, 2) : 2);
      return bytesOf(s.tapFormat.value_or(format));
    }
    status = asys::kAudioHardwareUnknownPropertyError;
    return std::nullopt;
  }
  Device *device = findDevice(s, object);
  if (device == nullptr) {
    status = asys::kAudioHardwareBadObjectError;
    return std::nullopt;
  }
  if (device->driverObject != 0) {
    return driverProperty(s, *device, address, status);
  }
  const bool input = address.mScope == asys::kAudioObjectPropertyScopeInput;
  const bool output = address.mScope == asys::kAudioObjectPropertyScopeOutput;
  switch (address.mSelector) {
  case asys::kAudioDevicePropertyStreams: {
    const std::uint32_t count = (input || !output ? device->spec.inputStreams : 0) +
                                (output || !input ? device->spec.outputStreams : 0);
    std::vector<unsigned char> bytes;
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto id = bytesOf(device->id * 100 + i);
      bytes.insert(bytes.end(), id.begin(), id.end());
    }
    return bytes;
  }
  case asys::kAudioStreamPropertyVirtualFormat:
    if ((input && device->spec.inputStreams != 0) || (output && device->spec.outputStreams != 0)) {
      return bytesOf(input ? device->spec.inputFormat : device->spec.outputFormat);
    }
    break;
  case asys::kAudioDevicePropertyTransportType:
    return bytesOf(device->spec.transport);
  case asys::kAudioDevicePropertyDeviceIsAlive:
    return bytesOf(std::uint32_t{1});
  case asys::kAudioDevicePropertyNominalSampleRate:
    return bytesOf(device->nominalRate);
  default:
    break;
  }
  status = asys::kAudioHardwareUnknownPropertyError;
  return std::nullopt;
}

} // namespace

std::optional<std::vector<unsigned char>> readProperty(State &s, ObjectID object,
                                                       const asys::AudioObjectPropertyAddress &address,
                                                       asys::OSStatus &status)
{
  const auto overridden = s.overrides.find({object, address.mSelector, address.mScope});
  if (overridden != s.overrides.end()) {
    status = overridden->second.status;
    return status == 0 ? std::optional(overridden->second.bytes) : std::nullopt;
  }
  return ownProperty(s, object, address, status);
}

// The listeners of one property, to be called once the state is released.
std::vector<Listener> listenersOf(State &s, ObjectID object, asys::AudioObjectPropertySelector selector)
{
  std::vector<Listener> found;
  for (const Listener &listener : s.listeners) {
    if (listener.object == object && listener.address.mSelector == selector) {
      found.push_back(listener);
    }
  }
  return found;
}

void notify(const std::vector<Listener> &listeners)
{
  for (const Listener &listener : listeners) {
    listener.proc(listener.object, 1, &listener.address, listener.clientData);
  }
}

std::vector<RunningProc> runningProcs(State &s, ObjectID device)
{
  std::vector<RunningProc> running;
  for (const auto &proc : s.procs) {
    if (proc->device == device && proc->running) {
      running.push_back({proc->proc, proc->clientData});
    }
  }
  return running;
}

std::string driverString(AudioPlugInHost &driver, asys::AudioObjectID object,
                         asys::AudioObjectPropertySelector selector)
{
  const AudioPlugInHost::PropertyData data = driver.property(
      object, {selector, asys::kAudioObjectPropertyScopeGlobal, 0}, sizeof(asys::CFStringRef));
  if (data.status != 0 || data.bytes.size() != sizeof(asys::CFStringRef)) {
    return {};
  }
  asys::CFStringRef string = nullptr;
  std::memcpy(&string, data.bytes.data(), sizeof string);
  std::string text = cf::stringText(string);
  asys::cfRelease(string);
  return text;
}

} // namespace brimlock::standin::audiosystem
