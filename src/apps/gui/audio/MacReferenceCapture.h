#pragma once

// The speaker reference on CoreAudio: a private process tap on one output device, read through a
// private aggregate device's IO callback in blocks of at most 480 stereo frames published on a
// ring of 32 slots; a silent output unit keeps the tapped device running, and property listeners
// mark the capture unhealthy when the device or the default output changes.
//
// All operations run on the owner's thread; the callbacks neither allocate nor lock.

#include "gui/audio/CoreAudioDevices.h"
#include "gui/audio/ReferenceCapture.h"
#include "gui/audio/SpscRing.h"
#include "gui/audio/sys/AudioUnit.h"
#include "gui/audio/sys/CoreAudio.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace brimlock::audio {

class MacReferenceCapture final : public ReferenceCapture
{
public:
  static constexpr std::uint32_t kSlots = 32;
  // Without a callback for this long the capture is unhealthy.
  static constexpr std::uint64_t kSilenceLimitNs = 250'000'000;

  MacReferenceCapture();
  ~MacReferenceCapture() override;
  MacReferenceCapture(const MacReferenceCapture &) = delete;
  MacReferenceCapture &operator=(const MacReferenceCapture &) = delete;

  QString start(const QString &outputDeviceUid) override;
  void stop() override;
  bool popFrame(ReferenceFrame &frame) override;
  QString name() override;
  bool healthy() override;

  // The aggregate device's IO callback.
  static sys::OSStatus capture(sys::AudioObjectID device, const sys::AudioTimeStamp *now,
                               const sys::AudioBufferList *inputData, const sys::AudioTimeStamp *inputTime,
                               sys::AudioBufferList *outputData, const sys::AudioTimeStamp *outputTime,
                               void *clientData);
  // The keep-alive unit's render callback: silence.
  static sys::OSStatus silence(void *refCon, std::uint32_t *ioActionFlags,
                               const sys::AudioTimeStamp *timeStamp, std::uint32_t busNumber,
                               std::uint32_t numberFrames, sys::AudioBufferList *ioData);
  // The property listener: the device or the default output changed.
  static sys::OSStatus changed(sys::AudioObjectID object, std::uint32_t addressCount,
                               const sys::AudioObjectPropertyAddress *addresses, void *clientData);

private:
  struct Listener
  {
    sys::AudioObjectID object = sys::kAudioObjectUnknown;
    sys::AudioObjectPropertyAddress address;
  };

  QString startSteps(const std::string &uid);
  bool keepAlive(const std::string &uid);
  bool listen(sys::AudioObjectID object, const sys::AudioObjectPropertyAddress &address);
  void publish(const sys::AudioBufferList &input, std::uint64_t startNs);

  HostTimebase m_timebase;

  sys::AudioObjectID m_tap = sys::kAudioObjectUnknown;
  sys::AudioObjectID m_aggregate = sys::kAudioObjectUnknown;
  sys::AudioDeviceIOProcID m_ioProc = nullptr;
  sys::AudioUnit m_keepAlive = nullptr;
  sys::AudioObjectID m_tapped = sys::kAudioObjectUnknown;
  std::vector<Listener> m_listeners;
  sys::AudioStreamBasicDescription m_format;

  SpscRing<ReferenceFrame, kSlots> m_ring;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_changed{false};
  std::atomic<bool> m_pendingDiscontinuity{false};
  // Host ticks; 0 = none.
  std::atomic<std::uint64_t> m_lastCallback{0};
  std::atomic<std::uint64_t> m_startTime{0};
};

} // namespace brimlock::audio
