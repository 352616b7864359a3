#pragma once

// The audio back end on CoreAudio.
//
// Capture: an IO callback on the microphone turns each buffer into mono blocks of at most 4096
// samples (a longer callback is split over several blocks) and publishes them on a ring of 32
// slots; the owner pops them. Playback: the owner queues samples on a one-second ring that an IO
// callback on the driver's bridge plays. Both rings are single-producer single-consumer and live
// inside this object, so the callbacks neither allocate nor lock.

#include "gui/audio/AudioBackend.h"
#include "gui/audio/CoreAudioDevices.h"
#include "gui/audio/SpscRing.h"
#include "gui/audio/sys/CoreAudio.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace brimlock::audio {

class MacBackend final : public AudioBackend
{
public:
  static constexpr std::uint32_t kInputSlots = 32;
  static constexpr std::uint32_t kOutputCapacity = 48000;
  // More than this waiting (100 ms) and a new block is refused.
  static constexpr std::uint32_t kMaxOutputQueued = 4800;

  MacBackend();
  ~MacBackend() override;
  MacBackend(const MacBackend &) = delete;
  MacBackend &operator=(const MacBackend &) = delete;

  QVariantList inputDevices() override;
  QVariantList outputDevices() override;
  QString microphonePermission() override;
  void setPermissionAnswered(std::function<void(bool granted)> answered) override;

  QString startInput(const QString &deviceUid) override;
  void stopInput() override;
  double inputLevel() override;
  bool inputFormatValid() override;
  bool popInputFrame(InputFrame &frame) override;

  QString startOutput(const QString &deviceUid) override;
  bool writeOutput(const float *samples, std::uint64_t count) override;
  void resetOutput(bool muted) override;
  void stopOutput() override;
  std::uint32_t outputQueued() override;

  // The capture callback, on the microphone's IO thread.
  static sys::OSStatus io(sys::AudioObjectID device, const sys::AudioTimeStamp *now,
                          const sys::AudioBufferList *inputData, const sys::AudioTimeStamp *inputTime,
                          sys::AudioBufferList *outputData, const sys::AudioTimeStamp *outputTime,
                          void *clientData);
  // The playback callback, on the bridge's IO thread.
  static sys::OSStatus render(sys::AudioObjectID device, const sys::AudioTimeStamp *now,
                              const sys::AudioBufferList *inputData, const sys::AudioTimeStamp *inputTime,
                              sys::AudioBufferList *outputData, const sys::AudioTimeStamp *outputTime,
                              void *clientData);

private:
  void capture(const sys::AudioBufferList *inputData, const sys::AudioTimeStamp *inputTime);
  void play(sys::AudioBufferList *outputData);
  // Silenced, callback gone, bridge forgotten, queue empty.
  void releaseOutput();
  // Flushes and mutes or unmutes every driver microphone found; false at the first failed write.
  bool flushDriverMicrophone(bool muted);

  // Where the system's answers to this back end's permission requests go. The system keeps the
  // completion handler, and with it this, for as long as it likes: the destructor only empties it.
  struct PermissionAnswers
  {
    std::mutex mutex;
    std::function<void(bool granted)> answered;
  };

  HostTimebase m_timebase;
  std::shared_ptr<PermissionAnswers> m_permissionAnswers = std::make_shared<PermissionAnswers>();

  sys::AudioObjectID m_inputDevice = sys::kAudioObjectUnknown;
  sys::AudioDeviceIOProcID m_inputProc = nullptr;
  sys::AudioStreamBasicDescription m_inputFormat;
  std::atomic<float> m_inputLevel{0.0f};
  SpscRing<InputFrame, kInputSlots> m_inputRing;

  sys::AudioObjectID m_bridge = sys::kAudioObjectUnknown;
  sys::AudioDeviceIOProcID m_outputProc = nullptr;
  SpscRing<float, kOutputCapacity> m_outputRing;
  std::atomic<bool> m_silenced{true};
  std::atomic<std::uint64_t> m_resetGeneration{0};
  // Touched by the playback callback only.
  std::uint64_t m_seenGeneration = 0;
};

} // namespace brimlock::audio
