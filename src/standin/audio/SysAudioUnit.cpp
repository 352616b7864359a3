#include "gui/audio/sys/AudioUnit.h"

#include "standin/audio/SimulatedAudioState.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace brimlock::audio::sys {

namespace simulated = standin::audiosystem;
using simulated::state;

namespace {

// The one component there is: the HAL output unit.
AudioComponentOpaque g_halOutput;

} // namespace

AudioComponent audioComponentFindNext(AudioComponent previous, const AudioComponentDescription &description)
{
  const bool halOutput = description.componentType == kAudioUnitType_Output &&
                         description.componentSubType == kAudioUnitSubType_HALOutput &&
                         description.componentManufacturer == kAudioUnitManufacturer_Apple;
  return halOutput && previous == nullptr ? &g_halOutput : nullptr;
}

OSStatus audioComponentInstanceNew(AudioComponent component, AudioUnit &unit)
{
  if (component != &g_halOutput) {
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
    if (size != sizeof value || simulated::findDevice(state(), value) == nullptr) {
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

} // namespace brimlock::audio::sys
