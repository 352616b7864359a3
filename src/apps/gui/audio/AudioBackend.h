#pragma once

// The GUI program's audio devices: the device lists, the microphone permission, capture of one
// microphone into mono blocks stamped with the host clock, and playback of mono 48 kHz audio into
// the audio driver's bridge device.
//
// Error codes are short camel-case texts ("inputUnavailable"); the empty text means success.

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>

namespace brimlock::audio {

// One captured microphone block.
struct InputFrame
{
  static constexpr std::uint32_t kCapacity = 4096;

  // Mono, each in -1.0 to 1.0.
  float samples[kCapacity] = {};
  // Valid samples, 0 to kCapacity.
  std::uint32_t count = 0;
  // The rate of the input stream, in Hz.
  double sampleRate = 48000.0;
  // Host-clock nanoseconds of the first sample.
  std::uint64_t hostTimeNs = 0;
};

class AudioBackend
{
public:
  virtual ~AudioBackend() = default;

  // Devices with at least one stream in that direction, in the system's order; each entry a map
  // of "id" (the device UID), "name", "nativeId" (the system's object id) and "virtual" (one of
  // the audio driver's own devices).
  virtual QVariantList inputDevices() = 0;
  virtual QVariantList outputDevices() = 0;
  // "granted", "denied" or "notDetermined".
  virtual QString microphonePermission() = 0;
  // The person's answer to each permission request this back end makes from now on (startInput
  // asks when the permission is not determined): answered runs later, on any thread, with
  // whether access was granted. Never after the back end is gone; an empty function drops the
  // answers.
  virtual void setPermissionAnswered(std::function<void(bool granted)> answered) = 0;

  // Capture, from one thread (the owner's).
  virtual QString startInput(const QString &deviceUid) = 0;
  virtual void stopInput() = 0;
  // The peak of the last capture callback, 0.0 to 1.0.
  virtual double inputLevel() = 0;
  // Whether the device still delivers the format the capture started with.
  virtual bool inputFormatValid() = 0;
  virtual bool popInputFrame(InputFrame &frame) = 0;

  // Playback into the driver's bridge, from one thread (the owner's).
  virtual QString startOutput(const QString &deviceUid) = 0;
  // Queues a block whole, or refuses it whole (queue full, or more than 100 ms waiting).
  virtual bool writeOutput(const float *samples, std::uint64_t count) = 0;
  // Drops what is queued, restarts the bridge, flushes the driver's microphone and mutes or
  // unmutes it; while muted the bridge plays silence and takes nothing.
  virtual void resetOutput(bool muted) = 0;
  virtual void stopOutput() = 0;
  // Samples waiting to be played.
  virtual std::uint32_t outputQueued() = 0;
};

std::unique_ptr<AudioBackend> createAudioBackend();

} // namespace brimlock::audio
