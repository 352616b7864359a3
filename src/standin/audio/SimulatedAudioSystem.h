#pragma once

// The simulated audio system behind the GUI's audio layer (gui/audio/sys/: CoreAudio, AudioUnit,
// capture authorisation), with its test controls.
//
// It holds hardware devices a test adds (identifiers, names, direction, stream formats including
// 16-bit and stereo, transport, liveness), the microphone permission, process taps with their
// private aggregate devices, HAL output units and property listeners. When the audio driver is
// installed, its two devices join the device list and every property call and IO cycle on them
// goes to the real TolvaneAudio module, loaded in-process by the plug-in host.
//
// A test steps IO itself: each cycle calls the running IO callbacks of one device with the
// platform's buffer list and time stamps (as the sample time the frames the device has cycled
// before, the driver's own for its devices, and host time now; both valid), then moves the host
// clock (standin/audio/HostClock.h) on by the cycle's length, unless the caller keeps the clock
// itself (setCyclesMoveClock; standin/audio/AudioIOThread.h runs the cycles in real time). A
// cycle waits for no one, and a stop waits for a running cycle, as on the platform. Property
// changes made by a test notify the listeners on the test's thread. Thread-safe.
//
// A program that is not a test gets an ordinary Mac's audio instead (standin/audio/ProgramAudio.h):
// the build links the program's start into it, which this system runs on the first call of the
// layer. A test's reset takes the system over before that.

#include "gui/audio/sys/CaptureAuthorization.h"
#include "gui/audio/sys/CoreAudio.h"
#include "standin/audio/AudioPlugInHost.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brimlock::standin {

class SimulatedAudioSystem
{
public:
  using ObjectID = audio::sys::AudioObjectID;
  using Format = audio::sys::AudioStreamBasicDescription;

  struct DeviceSpec
  {
    std::string uid;
    std::string name;
    // Streams in each direction (0: none) and their virtual format.
    std::uint32_t inputStreams = 0;
    Format inputFormat;
    std::uint32_t outputStreams = 0;
    Format outputFormat;
    std::uint32_t transport = audio::sys::kAudioDeviceTransportTypeBuiltIn;
  };

  struct ProcessTap
  {
    ObjectID id = 0;
    audio::sys::CATapDescription description;
    std::string uid;
  };

  struct AggregateDevice
  {
    ObjectID id = 0;
    audio::sys::AggregateDeviceDescription description;
  };

  struct OutputUnit
  {
    ObjectID device = 0;
    bool inputEnabled = true;
    bool outputEnabled = false;
    bool hasRenderCallback = false;
    bool initialized = false;
    bool running = false;
  };

  // Packed native-endian linear PCM: 32-bit float or 16-bit signed integer, interleaved.
  static Format floatFormat(double rate, std::uint32_t channels);
  static Format int16Format(double rate, std::uint32_t channels);
  // A built-in microphone: one mono stream of 32-bit floats at 48 kHz.
  static DeviceSpec microphone(std::string uid, std::string name);

  struct BuiltInDevices
  {
    ObjectID microphone = 0;
    ObjectID speakers = 0;
  };
  // What every Mac has: the built-in microphone ("BuiltInMicrophoneDevice") and speakers
  // ("BuiltInSpeakerDevice", stereo 32-bit floats at 48 kHz), the speakers the default output.
  static BuiltInDevices addBuiltInDevices();

  // No devices, no driver, the permission not determined and requests never answered, no
  // overrides; the host clock reset. A program's start still waiting for the first call is
  // dropped: the caller owns the system from now on.
  static void reset();

  // Runs start, once, on the first call of the layer (from the calling thread, before the call
  // goes on; calls from other threads wait for it). start may use every control here.
  static void startOnFirstUse(void (*start)());

  static ObjectID addDevice(const DeviceSpec &spec);
  // The device leaves the list and stops answering; its listeners hear that it is no longer alive.
  static void removeDevice(ObjectID device);
  // The first device with that UID, or 0.
  static ObjectID deviceByUid(const std::string &uid);
  static void setDefaultOutputDevice(ObjectID device);
  static void setNominalSampleRate(ObjectID device, double rate);
  static void setVirtualFormat(ObjectID device, audio::sys::AudioObjectPropertyScope scope,
                               const Format &format);

  // Loads the driver bundle; its microphone and bridge join the device list. std::runtime_error
  // when it cannot be loaded.
  static void installDriver(const AudioPlugInHost::Bundle &bundle);
  // The loaded driver, or null.
  static AudioPlugInHost *driverHost();

  // From now on a read of that property answers status and, when 0, these bytes, instead of the
  // device (or the driver) itself. Writes are not affected.
  static void overrideProperty(ObjectID object, const audio::sys::AudioObjectPropertyAddress &address,
                               audio::sys::OSStatus status, std::vector<unsigned char> bytes = {});
  // AudioDeviceStart on the device answers this status (0: starts again).
  static void failDeviceStart(ObjectID device, audio::sys::OSStatus status);
  // AudioDeviceStop on the device answers this status and stops nothing (0: stops again).
  static void failDeviceStop(ObjectID device, audio::sys::OSStatus status);
  // The format of the taps made from now on (by default float at the tapped device's output rate
  // and channels).
  static void setTapFormat(const Format &format);

  // Whether each cycle moves the host clock on by its length (the default, until reset). A
  // program that cycles several devices in real time turns it off and sets the clock itself,
  // so that the clock never runs backwards under the threads that read it.
  static void setCyclesMoveClock(bool moves);

  static void setMicrophonePermission(audio::sys::AVAuthorizationStatus status);
  // How the user answers an access request from now on: with a value, at once, on a thread of
  // the system (the permission becomes authorized or denied, then the handler runs with the
  // answer); without one (as after reset), never: the request is only counted.
  static void answerAccessRequests(std::optional<bool> granted);
  // Access requests made so far.
  static int accessRequests();

  // IO callbacks of the device created and not destroyed, and of those the running ones.
  static std::uint32_t ioProcs(ObjectID device);
  static std::uint32_t runningIOProcs(ObjectID device);
  // Property listeners registered and not removed.
  static std::size_t listenerCount();
  static std::vector<ProcessTap> processTaps();
  static std::vector<AggregateDevice> aggregateDevices();
  static std::vector<OutputUnit> outputUnits();

  // One input cycle of an input device: bytes, in its input format, are what the device
  // captured; one buffer carries all channels interleaved. On the driver's microphone bytes are
  // ignored and the driver is read instead. Returns what the callbacks were given, as floats.
  static std::vector<float> capture(ObjectID device, std::uint32_t frames,
                                    std::span<const unsigned char> bytes = {});
  // One output cycle of an output device: its callbacks and the output units on it fill one
  // interleaved float buffer, to which `others` (what other programs play, interleaved) is added.
  // The mix goes to the driver on the bridge and to the taps of the device. Returns the mix.
  static std::vector<float> play(ObjectID device, std::uint32_t frames, std::span<const float> others = {});
  // Calls every running IO callback of the device with exactly these arguments.
  static void callIOProcs(ObjectID device, const audio::sys::AudioBufferList *inputData,
                          const audio::sys::AudioTimeStamp *inputTime,
                          audio::sys::AudioBufferList *outputData,
                          const audio::sys::AudioTimeStamp *outputTime);
};

} // namespace brimlock::standin
