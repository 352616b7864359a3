#include "standin/audio/SimulatedAudioSystem.h"

#include "standin/audio/HostClock.h"
#include "standin/audio/SimulatedAudioState.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace brimlock::standin {

using namespace audiosystem;

SimulatedAudioSystem::DeviceSpec SimulatedAudioSystem::microphone(std::string uid, std::string name)
{
  DeviceSpec spec;
  spec.uid = std::move(uid);
  spec.name = std::move(name);
  spec.inputStreams = 1;
  spec.inputFormat = floatFormat(48000.0, 1);
  return spec;
}

Format SimulatedAudioSystem::floatFormat(double rate, std::uint32_t channels)
{
  return {rate,
          asys::kAudioFormatLinearPCM,
          asys::kAudioFormatFlagIsFloat | asys::kAudioFormatFlagIsPacked,
          4 * channels,
          1,
          4 * channels,
          channels,
          32,
          0};
}

Format SimulatedAudioSystem::int16Format(double rate, std::uint32_t channels)
{
  return {rate,
          asys::kAudioFormatLinearPCM,
          asys::kAudioFormatFlagIsSignedInteger | asys::kAudioFormatFlagIsPacked,
          2 * channels,
          1,
          2 * channels,
          channels,
          16,
          0};
}

SimulatedAudioSystem::BuiltInDevices SimulatedAudioSystem::addBuiltInDevices()
{
  BuiltInDevices devices;
  devices.microphone = addDevice(microphone("BuiltInMicrophoneDevice", "MacBook Pro Microphone"));
  DeviceSpec speakers;
  speakers.uid = "BuiltInSpeakerDevice";
  speakers.name = "MacBook Pro Speakers";
  speakers.outputStreams = 1;
  speakers.outputFormat = floatFormat(48000.0, 2);
  devices.speakers = addDevice(speakers);
  setDefaultOutputDevice(devices.speakers);
  return devices;
}

void SimulatedAudioSystem::startOnFirstUse(void (*start)())
{
  setPendingStart(start);
}

void SimulatedAudioSystem::reset()
{
  setPendingStart(nullptr);
  std::unique_ptr<AudioPlugInHost> driver;
  {
    std::scoped_lock lock(state().io, state().mutex);
    State &s = state();
    s.nextId = 2;
    s.devices.clear();
    s.defaultOutput = 0;
    driver = std::move(s.driver);
    s.procs.clear();
    s.listeners.clear();
    s.taps.clear();
    s.aggregates.clear();
    s.units.clear();
    s.overrides.clear();
    s.tapFormat.reset();
    s.permission = asys::AVAuthorizationStatus::NotDetermined;
    s.accessAnswer.reset();
    s.accessRequests = 0;
    s.cyclesMoveClock = true;
  }
  driver.reset();
  HostClock::reset();
}

ObjectID SimulatedAudioSystem::addDevice(const DeviceSpec &spec)
{
  std::lock_guard lock(state().mutex);
  Device device;
  device.id = state().nextId++;
  device.spec = spec;
  device.nominalRate = spec.outputStreams != 0 ? spec.outputFormat.mSampleRate : spec.inputFormat.mSampleRate;
  state().devices.push_back(device);
  return device.id;
}

void SimulatedAudioSystem::removeDevice(ObjectID id)
{
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(state().mutex);
    State &s = state();
    s.devices.erase(
        std::remove_if(s.devices.begin(), s.devices.end(), [id](const Device &d) { return d.id == id; }),
        s.devices.end());
    listeners = listenersOf(s, id, asys::kAudioDevicePropertyDeviceIsAlive);
  }
  notify(listeners);
}

ObjectID SimulatedAudioSystem::deviceByUid(const std::string &uid)
{
  std::lock_guard lock(state().mutex);
  for (const Device &device : state().devices) {
    if (device.spec.uid == uid) {
      return device.id;
    }
  }
  return 0;
}

void SimulatedAudioSystem::setDefaultOutputDevice(ObjectID device)
{
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(state().mutex);
    state().defaultOutput = device;
    listeners =
        listenersOf(state(), asys::kAudioObjectSystemObject, asys::kAudioHardwarePropertyDefaultOutputDevice);
  }
  notify(listeners);
}

void SimulatedAudioSystem::setNominalSampleRate(ObjectID id, double rate)
{
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(state().mutex);
    if (Device *device = findDevice(state(), id)) {
      device->nominalRate = rate;
    }
    listeners = listenersOf(state(), id, asys::kAudioDevicePropertyNominalSampleRate);
  }
  notify(listeners);
}

void SimulatedAudioSystem::setVirtualFormat(ObjectID id, asys::AudioObjectPropertyScope scope,
                                            const Format &format)
{
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(state().mutex);
    if (Device *device = findDevice(state(), id)) {
      (scope == asys::kAudioObjectPropertyScopeInput ? device->spec.inputFormat : device->spec.outputFormat) =
          format;
    }
    for (const Listener &listener : listenersOf(state(), id, asys::kAudioStreamPropertyVirtualFormat)) {
      if (listener.address.mScope == scope) {
        listeners.push_back(listener);
      }
    }
  }
  notify(listeners);
}

void SimulatedAudioSystem::installDriver(const AudioPlugInHost::Bundle &bundle)
{
  auto host = std::make_unique<AudioPlugInHost>(bundle);
  std::lock_guard lock(state().mutex);
  State &s = state();
  const asys::AudioObjectPropertyAddress list{asys::kAudioPlugInPropertyDeviceList,
                                              asys::kAudioObjectPropertyScopeGlobal, 0};
  const AudioPlugInHost::PropertyData devices = host->property(1, list, 64);
  for (std::size_t offset = 0; offset + sizeof(asys::AudioObjectID) <= devices.bytes.size();
       offset += sizeof(asys::AudioObjectID)) {
    Device device;
    device.id = s.nextId++;
    std::memcpy(&device.driverObject, devices.bytes.data() + offset, sizeof device.driverObject);
    // Kept for the test controls' lookups; the layer's calls ask the driver.
    device.spec.uid = driverString(*host, device.driverObject, asys::kAudioDevicePropertyDeviceUID);
    device.spec.name = driverString(*host, device.driverObject, asys::kAudioObjectPropertyName);
    s.devices.push_back(device);
  }
  s.driver = std::move(host);
}

AudioPlugInHost *SimulatedAudioSystem::driverHost()
{
  std::lock_guard lock(state().mutex);
  return state().driver.get();
}

void SimulatedAudioSystem::overrideProperty(ObjectID object, const asys::AudioObjectPropertyAddress &address,
                                            asys::OSStatus status, std::vector<unsigned char> bytes)
{
  std::lock_guard lock(state().mutex);
  state().overrides[{object, address.mSelector, address.mScope}] = {status, std::move(bytes)};
}

void SimulatedAudioSystem::failDeviceStart(ObjectID id, asys::OSStatus status)
{
  std::lock_guard lock(state().mutex);
  if (Device *device = findDevice(state(), id)) {
    device->startStatus = status;
  }
}

void SimulatedAudioSystem::failDeviceStop(ObjectID id, asys::OSStatus status)
{
  std::lock_guard lock(state().mutex);
  if (Device *device = findDevice(state(), id)) {
    device->stopStatus = status;
  }
}

void SimulatedAudioSystem::setTapFormat(const Format &format)
{
  std::lock_guard lock(state().mutex);
  state().tapFormat = format;
}

void SimulatedAudioSystem::setCyclesMoveClock(bool moves)
{
  std::lock_guard lock(state().mutex);
  state().cyclesMoveClock = moves;
}

void SimulatedAudioSystem::setMicrophonePermission(asys::AVAuthorizationStatus status)
{
  std::lock_guard lock(state().mutex);
  state().permission = status;
}

void SimulatedAudioSystem::answerAccessRequests(std::optional<bool> granted)
{
  std::lock_guard lock(state().mutex);
  state().accessAnswer = granted;
}

int SimulatedAudioSystem::accessRequests()
{
  std::lock_guard lock(state().mutex);
  return state().accessRequests;
}

std::uint32_t SimulatedAudioSystem::ioProcs(ObjectID device)
{
  std::lock_guard lock(state().mutex);
  return static_cast<std::uint32_t>(std::count_if(state().procs.begin(), state().procs.end(),
                                                  [device](const auto &p) { return p->device == device; }));
}

std::uint32_t SimulatedAudioSystem::runningIOProcs(ObjectID device)
{
  std::lock_guard lock(state().mutex);
  return static_cast<std::uint32_t>(runningProcs(state(), device).size());
}

std::size_t SimulatedAudioSystem::listenerCount()
{
  std::lock_guard lock(state().mutex);
  return state().listeners.size();
}

std::vector<SimulatedAudioSystem::ProcessTap> SimulatedAudioSystem::processTaps()
{
  std::lock_guard lock(state().mutex);
  return state().taps;
}

std::vector<SimulatedAudioSystem::AggregateDevice> SimulatedAudioSystem::aggregateDevices()
{
  std::lock_guard lock(state().mutex);
  return state().aggregates;
}

std::vector<SimulatedAudioSystem::OutputUnit> SimulatedAudioSystem::outputUnits()
{
  std::lock_guard lock(state().mutex);
  std::vector<OutputUnit> units;
  for (const auto &unit : state().units) {
    units.push_back(unit->state);
  }
  return units;
}

} // namespace brimlock::standin
