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
// IO is stepped by the test: each cycle calls the running IO callbacks of one device with the
// platform's buffer list and time stamps (host time now, valid), then moves the host clock
// (standin/audio/HostClock.h) on by the cycle's length, unless the caller keeps the clock
// itself (setCyclesMoveClock). A cycle waits for no one, and a stop
// waits for a running cycle, as on the platform. Property changes made by a test notify the
// listeners on the test's thread. Thread-safe.

#include "gui/audio/sys/CaptureAuthorization.h"
#include "gui/audio/sys/CoreAudio.h"
#include "standin/audio/AudioPlugInHost.h"

#include <cstdint>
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

  // No devices, no driver, the permission not determined, no overrides; the host clock reset.
  static void reset();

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
