#include "standin/audio/SimulatedAudioSystem.h"

#include "driver/sys/HostClock.h"
#include "driver/sys/PlugInInterface.h"
#include "gui/audio/sys/AudioUnit.h"
#include "standin/audio/CoreFoundationObjects.h"
#include "standin/audio/HostClock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

namespace asys = brimlock::audio::sys;

// What AudioDeviceCreateIOProcID hands out.
struct brimlock::audio::sys::IOProcRegistration
{
  AudioObjectID device = 0;
  AudioDeviceIOProc proc = nullptr;
  void *clientData = nullptr;
  bool running = false;
};

// An HAL output unit instance.
struct brimlock::audio::sys::AudioComponentInstanceOpaque
{
  brimlock::standin::SimulatedAudioSystem::OutputUnit state;
  AURenderCallbackStruct callback;
};

struct brimlock::audio::sys::AudioComponentOpaque
{
};

namespace brimlock::standin {

namespace {

using ObjectID = SimulatedAudioSystem::ObjectID;
using Format = SimulatedAudioSystem::Format;

struct Device
{
  ObjectID id = 0;
  SimulatedAudioSystem::DeviceSpec spec;
  double nominalRate = 0;
  // The driver's own object id for one of its devices, else 0.
  asys::AudioObjectID driverObject = 0;
  // The tap an aggregate device reads, else 0.
  ObjectID tap = 0;
  asys::OSStatus startStatus = 0;
  asys::OSStatus stopStatus = 0;
  // The frames a hardware device has cycled: the sample time of its next cycle.
  double frames = 0;
};

struct Listener
{
  ObjectID object = 0;
  asys::AudioObjectPropertyAddress address;
  asys::AudioObjectPropertyListenerProc proc = nullptr;
  void *clientData = nullptr;
};

struct Override
{
  asys::OSStatus status = 0;
  std::vector<unsigned char> bytes;
};

using OverrideKey = std::tuple<ObjectID, asys::AudioObjectPropertySelector, asys::AudioObjectPropertyScope>;

struct State
{
  // Taken by cycles, and by starts and stops, which wait for a running cycle.
  std::mutex io;
  // Everything below.
  std::mutex mutex;
  ObjectID nextId = 2;
  std::vector<Device> devices;
  ObjectID defaultOutput = 0;
  std::unique_ptr<AudioPlugInHost> driver;
  std::vector<std::unique_ptr<asys::IOProcRegistration>> procs;
  std::vector<Listener> listeners;
  std::vector<SimulatedAudioSystem::ProcessTap> taps;
  std::vector<SimulatedAudioSystem::AggregateDevice> aggregates;
  std::vector<std::unique_ptr<asys::AudioComponentInstanceOpaque>> units;
  std::map<OverrideKey, Override> overrides;
  std::optional<Format> tapFormat;
  asys::AVAuthorizationStatus permission = asys::AVAuthorizationStatus::NotDetermined;
  std::optional<bool> accessAnswer;
  int accessRequests = 0;
  bool cyclesMoveClock = true;
};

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

State &state()
{
  static State instance;
  if (g_pendingStart.load() != nullptr) {
    runPendingStart();
  }
  return instance;
}

asys::AudioComponentOpaque g_halOutput;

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

asys::OSStatus answer(const void *value, std::uint32_t valueSize, std::uint32_t &size, void *data)
{
  if (size < valueSize || (valueSize != 0 && data == nullptr)) {
    return asys::kAudioHardwareBadPropertySizeError;
  }
  if (valueSize != 0) {
    std::memcpy(data, value, valueSize);
  }
  size = valueSize;
  return 0;
}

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

// Room for a buffer list of n buffers, with its data.
class BufferList
{
public:
  explicit BufferList(std::uint32_t buffers)
      : m_storage(
            (sizeof(asys::AudioBufferList) + (buffers > 0 ? buffers - 1 : 0) * sizeof(asys::AudioBuffer)) /
                sizeof(std::uint64_t) +
            1)
  {
    new (m_storage.data()) asys::AudioBufferList;
    list().mNumberBuffers = buffers;
    m_data.resize(buffers);
  }
  asys::AudioBufferList &list() { return *reinterpret_cast<asys::AudioBufferList *>(m_storage.data()); }
  // Buffer i gets a copy of bytes, with its channel count.
  void set(std::uint32_t i, std::uint32_t channels, std::vector<unsigned char> bytes)
  {
    m_data[i] = std::move(bytes);
    asys::AudioBuffer &buffer = asys::bufferAt(list(), i);
    buffer.mNumberChannels = channels;
    buffer.mDataByteSize = static_cast<std::uint32_t>(m_data[i].size());
    buffer.mData = m_data[i].data();
  }
  const std::vector<unsigned char> &bytes(std::uint32_t i) const { return m_data[i]; }

private:
  std::vector<std::uint64_t> m_storage;
  std::vector<std::vector<unsigned char>> m_data;
};

asys::AudioTimeStamp timeStamp(double sampleTime)
{
  asys::AudioTimeStamp stamp;
  stamp.mSampleTime = sampleTime;
  stamp.mHostTime = HostClock::now();
  stamp.mRateScalar = 1.0;
  stamp.mFlags = asys::kAudioTimeStampSampleTimeValid | asys::kAudioTimeStampHostTimeValid;
  return stamp;
}

void advanceClock(std::uint32_t frames, double rate)
{
  bool moves = false;
  {
    std::lock_guard lock(state().mutex);
    moves = state().cyclesMoveClock;
  }
  if (moves && rate > 0) {
    HostClock::advance(static_cast<std::uint64_t>(static_cast<double>(frames) *
                                                  static_cast<double>(HostClock::ticksPerSecond()) / rate));
  }
}

struct RunningProc
{
  asys::AudioDeviceIOProc proc;
  void *clientData;
};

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

std::vector<float> asFloats(const std::vector<unsigned char> &bytes, const Format &format)
{
  std::vector<float> samples;
  if ((format.mFormatFlags & asys::kAudioFormatFlagIsFloat) != 0) {
    samples.resize(bytes.size() / sizeof(float));
    std::copy_n(bytes.data(), samples.size() * sizeof(float),
                reinterpret_cast<unsigned char *>(samples.data()));
  } else {
    std::vector<std::int16_t> ints(bytes.size() / sizeof(std::int16_t));
    std::copy_n(bytes.data(), ints.size() * sizeof(std::int16_t),
                reinterpret_cast<unsigned char *>(ints.data()));
    for (const std::int16_t value : ints) {
      samples.push_back(static_cast<float>(value) / 32768.0f);
    }
  }
  return samples;
}

// The first stream of one of the driver's devices.
asys::AudioObjectID driverStream(AudioPlugInHost &driver, asys::AudioObjectID device)
{
  const AudioPlugInHost::PropertyData list = driver.property(
      device, {asys::kAudioDevicePropertyStreams, asys::kAudioObjectPropertyScopeGlobal, 0}, 64);
  asys::AudioObjectID stream = 0;
  if (list.status == 0 && list.bytes.size() >= sizeof stream) {
    std::memcpy(&stream, list.bytes.data(), sizeof stream);
  }
  return stream;
}

// A string property of one of the driver's objects, empty when it has none.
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

template <typename T> std::vector<unsigned char> toBytes(const std::vector<T> &values)
{
  std::vector<unsigned char> bytes(values.size() * sizeof(T));
  std::copy_n(reinterpret_cast<const unsigned char *>(values.data()), bytes.size(), bytes.data());
  return bytes;
}

} // namespace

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
  g_pendingStart = start;
}

void SimulatedAudioSystem::reset()
{
  g_pendingStart = nullptr;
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

void SimulatedAudioSystem::callIOProcs(ObjectID device, const asys::AudioBufferList *inputData,
                                       const asys::AudioTimeStamp *inputTime,
                                       asys::AudioBufferList *outputData,
                                       const asys::AudioTimeStamp *outputTime)
{
  std::lock_guard io(state().io);
  std::vector<RunningProc> procs;
  {
    std::lock_guard lock(state().mutex);
    procs = runningProcs(state(), device);
  }
  const asys::AudioTimeStamp now = timeStamp(0);
  for (const RunningProc &proc : procs) {
    proc.proc(device, &now, inputData, inputTime, outputData, outputTime, proc.clientData);
  }
}

std::vector<float> SimulatedAudioSystem::capture(ObjectID id, std::uint32_t frames,
                                                 std::span<const unsigned char> bytes)
{
  std::lock_guard io(state().io);
  State &s = state();
  Format format;
  asys::AudioObjectID driverObject = 0;
  std::vector<RunningProc> procs;
  double sampleTime = 0;
  {
    std::lock_guard lock(s.mutex);
    Device *device = findDevice(s, id);
    if (device == nullptr) {
      return {};
    }
    driverObject = device->driverObject;
    format = driverObject != 0 ? floatFormat(48000.0, 1) : device->spec.inputFormat;
    procs = runningProcs(s, id);
    sampleTime = device->frames;
    device->frames += frames;
  }
  const std::uint32_t channels = std::max<std::uint32_t>(format.mChannelsPerFrame, 1);
  std::vector<unsigned char> data(bytes.begin(), bytes.end());
  if (driverObject != 0) {
    // The server reads the driver's microphone for the cycle that just ended.
    sampleTime = std::floor(s.driver->currentSampleTime(driverObject)) - frames;
    std::vector<float> samples(frames);
    s.driver->ioCycle(driverObject, driverStream(*s.driver, driverObject),
                      asys::kAudioServerPlugInIOOperationReadInput, std::max(sampleTime, 0.0), samples);
    data = toBytes(samples);
  }
  data.resize(static_cast<std::size_t>(frames) * channels * (format.mBitsPerChannel / 8));
  BufferList input(1);
  input.set(0, channels, data);
  const asys::AudioTimeStamp time = timeStamp(sampleTime);
  for (const RunningProc &proc : procs) {
    proc.proc(id, &time, &input.list(), &time, nullptr, nullptr, proc.clientData);
  }
  advanceClock(frames, format.mSampleRate);
  return asFloats(data, format);
}

std::vector<float> SimulatedAudioSystem::play(ObjectID id, std::uint32_t frames,
                                              std::span<const float> others)
{
  std::lock_guard io(state().io);
  State &s = state();
  Format format;
  asys::AudioObjectID driverObject = 0;
  std::vector<RunningProc> procs;
  std::vector<asys::AudioComponentInstanceOpaque *> units;
  std::vector<std::pair<ObjectID, Format>> aggregates;
  double sampleTime = 0;
  {
    std::lock_guard lock(s.mutex);
    Device *device = findDevice(s, id);
    if (device == nullptr) {
      return {};
    }
    driverObject = device->driverObject;
    format = driverObject != 0 ? floatFormat(48000.0, 1) : device->spec.outputFormat;
    procs = runningProcs(s, id);
    sampleTime = device->frames;
    device->frames += frames;
    for (const auto &unit : s.units) {
      if (unit->state.device == id && unit->state.running && unit->callback.inputProc != nullptr) {
        units.push_back(unit.get());
      }
    }
    for (const auto &aggregate : s.aggregates) {
      for (const ProcessTap &tap : s.taps) {
        const bool reads = std::any_of(aggregate.description.taps.begin(), aggregate.description.taps.end(),
                                       [&tap](const asys::AggregateTap &t) { return t.uid == tap.uid; });
        if (reads && tap.description.deviceUID == device->spec.uid) {
          asys::OSStatus status = 0;
          const auto bytes = readProperty(s, tap.id, {asys::kAudioTapPropertyFormat, 0, 0}, status);
          Format tapFormat;
          if (bytes && bytes->size() == sizeof tapFormat) {
            std::memcpy(&tapFormat, bytes->data(), sizeof tapFormat);
            aggregates.emplace_back(aggregate.id, tapFormat);
          }
        }
      }
    }
  }
  const std::uint32_t channels = std::max<std::uint32_t>(format.mChannelsPerFrame, 1);
  const std::size_t count = static_cast<std::size_t>(frames) * channels;
  if (driverObject != 0) {
    sampleTime = std::floor(s.driver->currentSampleTime(driverObject));
  }
  const asys::AudioTimeStamp time = timeStamp(sampleTime);
  std::vector<float> mix(count, 0.0f);
  auto addBuffer = [&mix](BufferList &buffers) {
    const std::vector<float> samples = asFloats(buffers.bytes(0), floatFormat(0, 1));
    for (std::size_t i = 0; i < mix.size() && i < samples.size(); ++i) {
      mix[i] += samples[i];
    }
  };
  for (const RunningProc &proc : procs) {
    BufferList output(1);
    output.set(0, channels, std::vector<unsigned char>(count * sizeof(float)));
    proc.proc(id, &time, nullptr, nullptr, &output.list(), &time, proc.clientData);
    addBuffer(output);
  }
  for (asys::AudioComponentInstanceOpaque *unit : units) {
    // Whatever is in the buffer before the callback fills it: the callback must overwrite it.
    BufferList output(1);
    output.set(0, channels, toBytes(std::vector<float>(count, 0.5f)));
    std::uint32_t flags = 0;
    unit->callback.inputProc(unit->callback.inputProcRefCon, &flags, &time, 0, frames, &output.list());
    addBuffer(output);
  }
  for (std::size_t i = 0; i < mix.size() && i < others.size(); ++i) {
    mix[i] += others[i];
  }
  if (driverObject != 0) {
    s.driver->ioCycle(driverObject, driverStream(*s.driver, driverObject),
                      asys::kAudioServerPlugInIOOperationWriteMix, sampleTime, mix);
  }
  for (const auto &[aggregate, tapFormat] : aggregates) {
    std::vector<RunningProc> readers;
    {
      std::lock_guard lock(s.mutex);
      readers = runningProcs(s, aggregate);
    }
    const std::uint32_t tapChannels = std::max<std::uint32_t>(tapFormat.mChannelsPerFrame, 1);
    std::vector<float> tapped(static_cast<std::size_t>(frames) * tapChannels);
    for (std::uint32_t f = 0; f < frames; ++f) {
      for (std::uint32_t c = 0; c < tapChannels; ++c) {
        tapped[f * tapChannels + c] = mix[f * channels + std::min(c, channels - 1)];
      }
    }
    BufferList input(1);
    input.set(0, tapChannels, toBytes(tapped));
    for (const RunningProc &proc : readers) {
      proc.proc(aggregate, &time, &input.list(), &time, nullptr, nullptr, proc.clientData);
    }
  }
  advanceClock(frames, format.mSampleRate);
  return mix;
}

} // namespace brimlock::standin

// --- The layer's calls ---

namespace brimlock::audio::sys {

using standin::state;

OSStatus audioObjectGetPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                        std::uint32_t &size)
{
  std::lock_guard lock(state().mutex);
  OSStatus status = 0;
  const auto bytes = standin::readProperty(state(), object, address, status);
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
  const auto bytes = standin::readProperty(state(), object, address, status);
  if (!bytes) {
    return status;
  }
  return standin::answer(bytes->data(), static_cast<std::uint32_t>(bytes->size()), size, data);
}

OSStatus audioObjectGetPropertyString(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                      std::string &text)
{
  std::lock_guard lock(state().mutex);
  standin::State &s = state();
  const auto overridden = s.overrides.find({object, address.mSelector, address.mScope});
  if (overridden != s.overrides.end()) {
    text.assign(overridden->second.bytes.begin(), overridden->second.bytes.end());
    return overridden->second.status;
  }
  if (const auto *tap = standin::findTap(s, object)) {
    if (address.mSelector == kAudioTapPropertyUID) {
      text = tap->uid;
      return 0;
    }
    return kAudioHardwareUnknownPropertyError;
  }
  const standin::Device *device = standin::findDevice(s, object);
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
  text = standin::driverString(*s.driver, device->driverObject, address.mSelector);
  return text.empty() ? kAudioHardwareUnknownPropertyError : 0;
}

OSStatus audioObjectSetPropertyData(AudioObjectID object, const AudioObjectPropertyAddress &address,
                                    std::uint32_t size, const void *data)
{
  std::lock_guard lock(state().mutex);
  const standin::Device *device = standin::findDevice(state(), object);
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
  if (object != kAudioObjectSystemObject && standin::findDevice(state(), object) == nullptr) {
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
  const auto it = std::find_if(listeners.begin(), listeners.end(), [&](const standin::Listener &l) {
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
  if (standin::findDevice(state(), device) == nullptr || proc == nullptr) {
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
  standin::State &s = state();
  standin::Device *device = standin::findDevice(s, id);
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
  const bool wasRunning = !standin::runningProcs(s, id).empty();
  (*it)->running = running;
  const bool isRunning = !standin::runningProcs(s, id).empty();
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
  standin::State &s = state();
  const bool found = std::any_of(s.devices.begin(), s.devices.end(), [&](const standin::Device &d) {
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
  standin::State &s = state();
  for (const AggregateTap &entry : description.taps) {
    if (std::none_of(s.taps.begin(), s.taps.end(), [&](const auto &t) { return t.uid == entry.uid; })) {
      return kAudioHardwareIllegalOperationError;
    }
  }
  standin::Device aggregate;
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
  standin::State &s = state();
  const auto it = std::find_if(s.aggregates.begin(), s.aggregates.end(),
                               [device](const auto &a) { return a.id == device; });
  if (it == s.aggregates.end()) {
    return kAudioHardwareBadObjectError;
  }
  s.aggregates.erase(it);
  s.devices.erase(std::remove_if(s.devices.begin(), s.devices.end(),
                                 [device](const standin::Device &d) { return d.id == device; }),
                  s.devices.end());
  s.procs.erase(
      std::remove_if(s.procs.begin(), s.procs.end(), [device](const auto &p) { return p->device == device; }),
      s.procs.end());
  return 0;
}

// --- AudioUnit ---

AudioComponent audioComponentFindNext(AudioComponent previous, const AudioComponentDescription &description)
{
  const bool halOutput = description.componentType == kAudioUnitType_Output &&
                         description.componentSubType == kAudioUnitSubType_HALOutput &&
                         description.componentManufacturer == kAudioUnitManufacturer_Apple;
  return halOutput && previous == nullptr ? &standin::g_halOutput : nullptr;
}

OSStatus audioComponentInstanceNew(AudioComponent component, AudioUnit &unit)
{
  if (component != &standin::g_halOutput) {
    return kAudioHardwareBadObjectError;
  }
  std::lock_guard lock(state().mutex);
  state().units.push_back(std::make_unique<AudioComponentInstanceOpaque>());
  unit = state().units.back().get();
  return 0;
}

namespace {

// The unit among those alive, or null.
AudioComponentInstanceOpaque *liveUnit(AudioUnit unit)
{
  const auto &units = state().units;
  const auto it = std::find_if(units.begin(), units.end(), [unit](const auto &u) { return u.get() == unit; });
  return it == units.end() ? nullptr : it->get();
}

constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudio_ParamError = -50;

} // namespace

OSStatus audioComponentInstanceDispose(AudioUnit unit)
{
  std::scoped_lock lock(state().io, state().mutex);
  auto &units = state().units;
  const auto it = std::find_if(units.begin(), units.end(), [unit](const auto &u) { return u.get() == unit; });
  if (it == units.end()) {
    return kAudio_ParamError;
  }
  units.erase(it);
  return 0;
}

OSStatus audioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID property, AudioUnitScope scope,
                              AudioUnitElement element, const void *data, std::uint32_t size)
{
  std::lock_guard lock(state().mutex);
  AudioComponentInstanceOpaque *instance = liveUnit(unit);
  if (instance == nullptr || data == nullptr) {
    return kAudio_ParamError;
  }
  std::uint32_t value = 0;
  if (size == sizeof value) {
    std::memcpy(&value, data, sizeof value);
  }
  switch (property) {
  case kAudioOutputUnitProperty_EnableIO:
    if (size != sizeof value) {
      return kAudioUnitErr_InvalidPropertyValue;
    }
    if (scope == kAudioUnitScope_Input && element == 1) {
      instance->state.inputEnabled = value != 0;
    } else if (scope == kAudioUnitScope_Output && element == 0) {
      instance->state.outputEnabled = value != 0;
    } else {
      return kAudioUnitErr_InvalidProperty;
    }
    return 0;
  case kAudioOutputUnitProperty_CurrentDevice:
    if (size != sizeof value || standin::findDevice(state(), value) == nullptr) {
      return kAudioUnitErr_InvalidPropertyValue;
    }
    instance->state.device = value;
    return 0;
  case kAudioUnitProperty_SetRenderCallback:
    if (size != sizeof(AURenderCallbackStruct)) {
      return kAudioUnitErr_InvalidPropertyValue;
    }
    std::memcpy(&instance->callback, data, sizeof instance->callback);
    instance->state.hasRenderCallback = instance->callback.inputProc != nullptr;
    return 0;
  default:
    return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus audioUnitInitialize(AudioUnit unit)
{
  std::lock_guard lock(state().mutex);
  AudioComponentInstanceOpaque *instance = liveUnit(unit);
  if (instance == nullptr) {
    return kAudio_ParamError;
  }
  instance->state.initialized = true;
  return 0;
}

OSStatus audioUnitUninitialize(AudioUnit unit)
{
  std::lock_guard lock(state().mutex);
  AudioComponentInstanceOpaque *instance = liveUnit(unit);
  if (instance == nullptr) {
    return kAudio_ParamError;
  }
  instance->state.initialized = false;
  return 0;
}

OSStatus audioOutputUnitStart(AudioUnit unit)
{
  std::scoped_lock lock(state().io, state().mutex);
  AudioComponentInstanceOpaque *instance = liveUnit(unit);
  if (instance == nullptr) {
    return kAudio_ParamError;
  }
  if (!instance->state.initialized) {
    return kAudioUnitErr_Uninitialized;
  }
  instance->state.running = true;
  return 0;
}

OSStatus audioOutputUnitStop(AudioUnit unit)
{
  std::scoped_lock lock(state().io, state().mutex);
  AudioComponentInstanceOpaque *instance = liveUnit(unit);
  if (instance == nullptr) {
    return kAudio_ParamError;
  }
  instance->state.running = false;
  return 0;
}

// --- Capture authorisation ---

AVAuthorizationStatus avCaptureAuthorizationStatusForAudio()
{
  std::lock_guard lock(state().mutex);
  return state().permission;
}

void avCaptureRequestAccessForAudio(std::function<void(bool granted)> completionHandler)
{
  std::optional<bool> answer;
  {
    std::lock_guard lock(state().mutex);
    ++state().accessRequests;
    answer = state().accessAnswer;
  }
  // Without an answer the user never answers, and the handler never runs.
  if (!answer) {
    return;
  }
  std::thread([granted = *answer, handler = std::move(completionHandler)] {
    {
      std::lock_guard lock(state().mutex);
      state().permission = granted ? AVAuthorizationStatus::Authorized : AVAuthorizationStatus::Denied;
    }
    if (handler) {
      handler(granted);
    }
  }).detach();
}

} // namespace brimlock::audio::sys
