#pragma once

// The state of the simulated audio system (standin/audio/SimulatedAudioSystem.h), which its test
// controls, its IO cycles and the platform calls it answers (SysCoreAudio.cpp, SysAudioUnit.cpp,
// SysCaptureAuthorization.cpp) share. Everything in State is guarded by its mutex; IO cycles, and
// the calls that wait for a running cycle, take its io lock first.

#include "gui/audio/sys/AudioUnit.h"
#include "gui/audio/sys/CoreAudio.h"
#include "standin/audio/AudioPlugInHost.h"
#include "standin/audio/SimulatedAudioSystem.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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

namespace brimlock::standin::audiosystem {

namespace asys = brimlock::audio::sys;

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

// The system, once a program's start waiting for the first call of the layer has run.
State &state();
// The start the first call of the layer runs (SimulatedAudioSystem::startOnFirstUse); null drops
// one still waiting.
void setPendingStart(void (*start)());

Device *findDevice(State &s, ObjectID id);
SimulatedAudioSystem::ProcessTap *findTap(State &s, ObjectID id);

// A property of an object as plain bytes (strings apart): a test's override, else the object's
// own answer (the driver's, for its devices); without bytes, status says why.
std::optional<std::vector<unsigned char>> readProperty(State &s, ObjectID object,
                                                       const asys::AudioObjectPropertyAddress &address,
                                                       asys::OSStatus &status);

std::vector<Listener> listenersOf(State &s, ObjectID object, asys::AudioObjectPropertySelector selector);
// Calls the listeners; with the state released, since they may call the layer.
void notify(const std::vector<Listener> &listeners);

struct RunningProc
{
  asys::AudioDeviceIOProc proc;
  void *clientData;
};

// The running IO callbacks of a device.
std::vector<RunningProc> runningProcs(State &s, ObjectID device);

// A string property of one of the driver's objects, empty when it has none.
std::string driverString(AudioPlugInHost &driver, asys::AudioObjectID object,
                         asys::AudioObjectPropertySelector selector);

} // namespace brimlock::standin::audiosystem
