// The IO cycles a test (or standin/audio/AudioIOThread.h) runs on the simulated audio system.

#include "standin/audio/SimulatedAudioSystem.h"

#include "driver/sys/HostClock.h"
#include "driver/sys/PlugInInterface.h"
#include "standin/audio/HostClock.h"
#include "standin/audio/SimulatedAudioState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace brimlock::standin {

using namespace audiosystem;

namespace {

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

template <typename T> std::vector<unsigned char> toBytes(const std::vector<T> &values)
{
  std::vector<unsigned char> bytes(values.size() * sizeof(T));
  std::copy_n(reinterpret_cast<const unsigned char *>(values.data()), bytes.size(), bytes.data());
  return bytes;
}

// What one cycle of a device works with, taken under the state's lock.
struct Cycle
{
  Format format;
  asys::AudioObjectID driverObject = 0;
  std::vector<RunningProc> procs;
  double sampleTime = 0;
};

// Starts a cycle of frames on the device (its input side or its output side): its sample time
// moves on by the cycle. Null when there is no such device.
Device *beginCycle(State &s, ObjectID id, std::uint32_t frames, bool input, Cycle &cycle)
{
  Device *device = findDevice(s, id);
  if (device == nullptr) {
    return nullptr;
  }
  cycle.driverObject = device->driverObject;
  cycle.format = cycle.driverObject != 0 ? SimulatedAudioSystem::floatFormat(48000.0, 1)
                                         : (input ? device->spec.inputFormat : device->spec.outputFormat);
  cycle.procs = runningProcs(s, id);
  cycle.sampleTime = device->frames;
  device->frames += frames;
  return device;
}

} // namespace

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
  Cycle cycle;
  {
    std::lock_guard lock(s.mutex);
    if (beginCycle(s, id, frames, true, cycle) == nullptr) {
      return {};
    }
  }
  const std::uint32_t channels = std::max<std::uint32_t>(cycle.format.mChannelsPerFrame, 1);
  std::vector<unsigned char> data(bytes.begin(), bytes.end());
  if (cycle.driverObject != 0) {
    // The server reads the driver's microphone for the cycle that just ended.
    cycle.sampleTime = std::floor(s.driver->currentSampleTime(cycle.driverObject)) - frames;
    std::vector<float> samples(frames);
    s.driver->ioCycle(cycle.driverObject, driverStream(*s.driver, cycle.driverObject),
                      asys::kAudioServerPlugInIOOperationReadInput, std::max(cycle.sampleTime, 0.0), samples);
    data = toBytes(samples);
  }
  data.resize(static_cast<std::size_t>(frames) * channels * (cycle.format.mBitsPerChannel / 8));
  BufferList input(1);
  input.set(0, channels, data);
  const asys::AudioTimeStamp time = timeStamp(cycle.sampleTime);
  for (const RunningProc &proc : cycle.procs) {
    proc.proc(id, &time, &input.list(), &time, nullptr, nullptr, proc.clientData);
  }
  advanceClock(frames, cycle.format.mSampleRate);
  return asFloats(data, cycle.format);
}

std::vector<float> SimulatedAudioSystem::play(ObjectID id, std::uint32_t frames,
                                              std::span<const float> others)
{
  std::lock_guard io(state().io);
  State &s = state();
  Cycle cycle;
  std::vector<asys::AudioComponentInstanceOpaque *> units;
  std::vector<std::pair<ObjectID, Format>> aggregates;
  {
    std::lock_guard lock(s.mutex);
    const Device *device = beginCycle(s, id, frames, false, cycle);
    if (device == nullptr) {
      return {};
    }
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
  const std::uint32_t channels = std::max<std::uint32_t>(cycle.format.mChannelsPerFrame, 1);
  const std::size_t count = static_cast<std::size_t>(frames) * channels;
  if (cycle.driverObject != 0) {
    cycle.sampleTime = std::floor(s.driver->currentSampleTime(cycle.driverObject));
  }
  const asys::AudioTimeStamp time = timeStamp(cycle.sampleTime);
  std::vector<float> mix(count, 0.0f);
  auto addBuffer = [&mix](BufferList &buffers) {
    const std::vector<float> samples = asFloats(buffers.bytes(0), floatFormat(0, 1));
    for (std::size_t i = 0; i < mix.size() && i < samples.size(); ++i) {
      mix[i] += samples[i];
    }
  };
  for (const RunningProc &proc : cycle.procs) {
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
  if (cycle.driverObject != 0) {
    s.driver->ioCycle(cycle.driverObject, driverStream(*s.driver, cycle.driverObject),
                      asys::kAudioServerPlugInIOOperationWriteMix, cycle.sampleTime, mix);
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
  advanceClock(frames, cycle.format.mSampleRate);
  return mix;
}

} // namespace brimlock::standin
