#include "gui/audio/sys/CoreAudio.h"

#include "standin/audio/SimulatedAudioState.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace brimlock::audio::sys {

namespace simulated = standin::audiosystem;
using simulated::state;

namespace {

OSStatus answer(const void *value, std::uint32_t valueSize, std::uint32_t &size, void *data)
{
  if (size < valueSize || (valueSize != 0 && data == nullptr)) {
    return kAudioHardwareBadPropertySizeError;
  }
  if (valueSize != 0) {
    std::memcpy(data, value, valueSize);
  }
  size = valueSize;
  return 0;
}

} // namespace

OSStatus audioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                        std::uint32_t &size)
{
  std::lock_guard lock(state().mutex);
  OSStatus status = 0;
  const auto bytes = simulated::readProperty(state(), object, address, status);
  if (bytes) {
    size = static_cast<std::uint32_t>(bytes->size());
  }
  return status;
}

OSStatus audioObjectGetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                    std::uint32_t &size, void *data)
{
  std::lock_guard lock(state().mutex);
  OSStatus status = 0;
  const auto bytes = simulated::readProperty(state(), object, address, status);
  if (!bytes) {
    return status;
  }
  return answer(bytes->data(), static_cast<std::uint32_t>(bytes->size()), size, data);
}

OSStatus audioObjectGetPropertyString(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                      std::string &text)
{
  std::lock_guard lock(state().mutex);
  simulated::State &s = state();
  const auto overridden = s.overrides.find({object, address.mSelector, address.mScope});
  if (overridden != s.overrides.end()) {
    text.assign(overridden->second.bytes.begin(), overridden->second.bytes.end());
    return overridden->second.status;
  }
  if (const auto *tap = simulated::findTap(s, object)) {
    if (address.mSelector == kAudioTapPropertyUID) {
      text = tap->uid;
      return 0;
    }
    return kAudioHardwareUnknownPropertyError;
  }
  const simulated::Device *device = simulated::findDevice(s, object);
  if (device == nullptr) {
    return kAudioHardwareBadObjectError;
  }
  if (address.mSelector != kAudioDevicePropertyDeviceUID && address.mSelector != kAudioObjectPropertyName) {
    return kAudioHardwareUnknownPropertyError;
  }
  if (device->driverObject == 0) {
    text = address.mSelector == kAudioDevicePropertyDeviceUID ? device->spec.uid : device->spec.name;
    return 0;
  }
  text = simulated::driverString(*s.driver, device->driverObject, address.mSelector);
  return text.empty() ? kAudioHardwareUnknownPropertyError : 0;
}

OSStatus audioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                    std::uint32_t size, const void *data)
{
  std::lock_guard lock(state().mutex);
  const simulated::Device *device = simulated::findDevice(state(), object);
  if (device == nullptr) {
    return kAudioHardwareBadObjectError;
  }
  if (device->driverObject == 0) {
    return kAudioHardwareUnknownPropertyError;
  }
  return state().driver->setProperty(device->driverObject, address,
                                     {static_cast<const unsigned char *>(data), size});
}

OSStatus audioObjectAddPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                        AudioObjectPropertyListenerProc listener, void *clientData)
{
  std::lock_guard lock(state().mutex);
  if (object != kAudioObjectSystemObject && simulated::findDevice(state(), object) == nullptr) {
    return kAudioHardwareBadObjectError;
  }
  state().listeners.push_back({object, address, listener, clientData});
  return 0;
}

OSStatus audioObjectRemovePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                           AudioObjectPropertyListenerProc listener, void *clientData)
{
  std::lock_guard lock(state().mutex);
  auto &listeners = state().listeners;
  const auto it = std::find_if(listeners.begin(), listeners.end(), [&](const simulated::Listener &l) {
    return l.object == object && l.address.mSelector == address.mSelector &&
           l.address.mScope == address.mScope && l.address.mElement == address.mElement &&
           l.proc == listener && l.clientData == clientData;
  });
  if (it == listeners.end()) {
    return kAudioHardwareIllegalOperationError;
  }
  listeners.erase(it);
  return 0;
}

OSStatus audioDeviceCreateIOProcID(AudioObjectID device, AudioDeviceIOProc proc, void *clientData,
                                   AudioDeviceIOProcID &procID)
{
  std::lock_guard lock(state().mutex);
  if (simulated::findDevice(state(), device) == nullptr || proc == nullptr) {
    return kAudioHardwareBadDeviceError;
  }
  auto registration =
      std::make_unique<IOProcRegistration>(IOProcRegistration{device, proc, clientData, false});
  procID = registration.get();
  state().procs.push_back(std::move(registration));
  return 0;
}

OSStatus audioDeviceDestroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID)
{
  std::scoped_lock lock(state().io, state().mutex);
  auto &procs = state().procs;
  const auto it = std::find_if(procs.begin(), procs.end(),
                               [&](const auto &p) { return p.get() == procID && p->device == device; });
  if (it == procs.end()) {
    return kAudioHardwareIllegalOperationError;
  }
  procs.erase(it);
  return 0;
}

namespace {

// Starts or stops one callback; the driver's device runs IO while any of its callbacks runs.
OSStatus setRunning(AudioObjectID id, AudioDeviceIOProcID procID, bool running)
{
  std::scoped_lock lock(state().io, state().mutex);
  simulated::State &s = state();
  simulated::Device *device = simulated::findDevice(s, id);
  const auto it = std::find_if(s.procs.begin(), s.procs.end(),
                               [&](const auto &p) { return p.get() == procID && p->device == id; });
  if (device == nullptr || it == s.procs.end()) {
    return kAudioHardwareBadDeviceError;
  }
  const OSStatus failure = running ? device->startStatus : device->stopStatus;
  if (failure != 0) {
    return failure;
  }
  if ((*it)->running == running) {
    return 0;
  }
  const bool wasRunning = !simulated::runningProcs(s, id).empty();
  (*it)->running = running;
  const bool isRunning = !simulated::runningProcs(s, id).empty();
  if (device->driverObject != 0 && wasRunning != isRunning) {
    const OSStatus status =
        isRunning ? s.driver->startIO(device->driverObject) : s.driver->stopIO(device->driverObject);
    if (status != 0) {
      (*it)->running = !running;
      return status;
    }
  }
  return 0;
}

} // namespace

OSStatus audioDeviceStart(AudioObjectID device, AudioDeviceIOProcID procID)
{
  return setRunning(device, procID, true);
}

OSStatus audioDeviceStop(AudioObjectID device, AudioDeviceIOProcID procID)
{
  return setRunning(device, procID, false);
}

OSStatus audioHardwareCreateProcessTap(const CATapDescription &description, AudioObjectID &tap)
{
  std::lock_guard lock(state().mutex);
  simulated::State &s = state();
  const bool found = std::any_of(s.devices.begin(), s.devices.end(), [&](const simulated::Device &d) {
    return d.spec.uid == description.deviceUID && d.spec.outputStreams != 0;
  });
  if (!found) {
    return kAudioHardwareBadDeviceError;
  }
  tap = s.nextId++;
  s.taps.push_back({tap, description, "tap-" + std::to_string(tap)});
  return 0;
}

OSStatus audioHardwareDestroyProcessTap(AudioObjectID tap)
{
  std::lock_guard lock(state().mutex);
  auto &taps = state().taps;
  const auto it = std::find_if(taps.begin(), taps.end(), [tap](const auto &t) { return t.id == tap; });
  if (it == taps.end()) {
    return kAudioHardwareBadObjectError;
  }
  taps.erase(it);
  return 0;
}

OSStatus audioHardwareCreateAggregateDevice(const AggregateDeviceDescription &description,
                                            AudioObjectID &device)
{
  std::lock_guard lock(state().mutex);
  simulated::State &s = state();
  for (const AggregateTap &entry : description.taps) {
    if (std::none_of(s.taps.begin(), s.taps.end(), [&](const auto &t) { return t.uid == entry.uid; })) {
      return kAudioHardwareIllegalOperationError;
    }
  }
  simulated::Device aggregate;
  aggregate.id = s.nextId++;
  aggregate.spec.uid = description.uid;
  aggregate.spec.name = description.name;
  aggregate.spec.transport = kAudioDeviceTransportTypeAggregate;
  aggregate.spec.inputStreams = 1;
  s.devices.push_back(aggregate);
  s.aggregates.push_back({aggregate.id, description});
  device = aggregate.id;
  return 0;
}

OSStatus audioHardwareDestroyAggregateDevice(AudioObjectID device)
{
  std::scoped_lock lock(state().io, state().mutex);
  simulated::State &s = state();
  const auto it = std::find_if(s.aggregates.begin(), s.aggregates.end(),
                               [device](const auto &a) { return a.id == device; });
  if (it == s.aggregates.end()) {
    return kAudioHardwareBadObjectError;
  }
  s.aggregates.erase(it);
  s.devices.erase(std::remove_if(s.devices.begin(), s.devices.end(),
                                 [device](const simulated::Device &d) { return d.id == device; }),
                  s.devices.end());
  s.procs.erase(
      std::remove_if(s.procs.begin(), s.procs.end(), [device](const auto &p) { return p->device == device; }),
      s.procs.end());
  return 0;
}

} // namespace brimlock::audio::sys
