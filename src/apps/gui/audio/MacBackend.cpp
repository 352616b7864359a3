#include "gui/audio/MacBackend.h"

#include "gui/audio/sys/CaptureAuthorization.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brimlock::audio {

namespace {

const QString kInputUnavailable = QStringLiteral("inputUnavailable");
const QString kInputFormatUnsupported = QStringLiteral("inputFormatUnsupported");
const QString kDriverNotInstalled = QStringLiteral("driverNotInstalled");

float clampSample(float sample)
{
  return std::clamp(sample, -1.0f, 1.0f);
}

// One sample of a buffer as a float: 32-bit float as it is, 16-bit integer scaled by 1/32768.
float sampleAt(const void *data, std::uint32_t index, bool isFloat)
{
  if (isFloat) {
    return static_cast<const float *>(data)[index];
  }
  return static_cast<float>(static_cast<const std::int16_t *>(data)[index]) / 32768.0f;
}

bool isFloatFormat(const sys::AudioStreamBasicDescription &format)
{
  return (format.mFormatFlags & sys::kAudioFormatFlagIsFloat) != 0;
}

bool acceptedInputFormat(const sys::AudioStreamBasicDescription &format)
{
  if (format.mFormatID != sys::kAudioFormatLinearPCM) {
    return false;
  }
  const std::uint32_t layout =
      format.mFormatFlags & (sys::kAudioFormatFlagIsPacked | sys::kAudioFormatFlagIsBigEndian);
  if (layout != sys::kAudioFormatFlagIsPacked) {
    return false;
  }
  const bool float32 = isFloatFormat(format) && format.mBitsPerChannel == 32;
  const bool int16 = (format.mFormatFlags & sys::kAudioFormatFlagIsSignedInteger) != 0 &&
                     !isFloatFormat(format) && format.mBitsPerChannel == 16;
  return float32 || int16;
}

} // namespace

MacBackend::MacBackend() = default;

MacBackend::~MacBackend()
{
  setPermissionAnswered({});
  stopInput();
  stopOutput();
}

QVariantList MacBackend::inputDevices()
{
  return scanDevices(sys::kAudioObjectPropertyScopeInput);
}

QVariantList MacBackend::outputDevices()
{
  return scanDevices(sys::kAudioObjectPropertyScopeOutput);
}

QString MacBackend::microphonePermission()
{
  switch (sys::avCaptureAuthorizationStatusForAudio()) {
  case sys::AVAuthorizationStatus::Authorized:
    return QStringLiteral("granted");
  case sys::AVAuthorizationStatus::NotDetermined:
    return QStringLiteral("notDetermined");
  case sys::AVAuthorizationStatus::Restricted:
  case sys::AVAuthorizationStatus::Denied:
    break;
  }
  return QStringLiteral("denied");
}

void MacBackend::setPermissionAnswered(std::function<void(bool granted)> answered)
{
  std::lock_guard lock(m_permissionAnswers->mutex);
  m_permissionAnswers->answered = std::move(answered);
}

// --- Capture ---

QString MacBackend::startInput(const QString &deviceUid)
{
  stopInput();
  const QString permission = microphonePermission();
  if (permission != QLatin1String("granted")) {
    if (permission == QLatin1String("notDetermined")) {
      sys::avCaptureRequestAccessForAudio([answers = m_permissionAnswers](bool granted) {
        std::lock_guard lock(answers->mutex);
        if (answers->answered) {
          answers->answered(granted);
        }
      });
    }
    return QStringLiteral("microphonePermissionRequired");
  }
  // The driver's own microphone is never captured: it would feed the bridge back to itself.
  if (isDriverDevice(deviceUid.toStdString())) {
    return kInputUnavailable;
  }
  const sys::AudioObjectID device = findDevice(inputDevices(), deviceUid);
  if (device == sys::kAudioObjectUnknown) {
    return kInputUnavailable;
  }
  if (!readStreamFormat(device, sys::kAudioStreamPropertyVirtualFormat, sys::kAudioObjectPropertyScopeInput,
                        m_inputFormat) ||
      !acceptedInputFormat(m_inputFormat)) {
    return kInputFormatUnsupported;
  }
  m_inputDevice = device;
  if (sys::audioDeviceCreateIOProcID(device, &MacBackend::io, this, m_inputProc) != 0 ||
      sys::audioDeviceStart(device, m_inputProc) != 0) {
    stopInput();
    return QStringLiteral("inputStartFailed");
  }
  return {};
}

void MacBackend::stopInput()
{
  endIOProc(m_inputDevice, m_inputProc);
  m_inputDevice = sys::kAudioObjectUnknown;
  m_inputLevel.store(0.0f);
  m_inputRing.clear();
}

double MacBackend::inputLevel()
{
  return m_inputLevel.load(std::memory_order_relaxed);
}

bool MacBackend::inputFormatValid()
{
  if (m_inputProc == nullptr) {
    return false;
  }
  sys::AudioStreamBasicDescription now;
  if (!readStreamFormat(m_inputDevice, sys::kAudioStreamPropertyVirtualFormat,
                        sys::kAudioObjectPropertyScopeInput, now)) {
    return false;
  }
  return now.mSampleRate == m_inputFormat.mSampleRate && now.mFormatFlags == m_inputFormat.mFormatFlags &&
         now.mChannelsPerFrame == m_inputFormat.mChannelsPerFrame &&
         now.mBitsPerChannel == m_inputFormat.mBitsPerChannel;
}

bool MacBackend::popInputFrame(InputFrame &frame)
{
  return m_inputRing.pop(frame);
}

sys::OSStatus MacBackend::io(sys::AudioObjectID, const sys::AudioTimeStamp *,
                             const sys::AudioBufferList *inputData, const sys::AudioTimeStamp *inputTime,
                             sys::AudioBufferList *, const sys::AudioTimeStamp *, void *clientData)
{
  static_cast<MacBackend *>(clientData)->capture(inputData, inputTime);
  return 0;
}

void MacBackend::capture(const sys::AudioBufferList *inputData, const sys::AudioTimeStamp *inputTime)
{
  if (inputData == nullptr || inputData->mNumberBuffers == 0) {
    m_inputLevel.store(0.0f, std::memory_order_relaxed);
    return;
  }
  const bool isFloat = isFloatFormat(m_inputFormat);
  const std::uint32_t bytesPerSample = isFloat ? 4 : 2;

  float peak = 0.0f;
  for (std::uint32_t b = 0; b < inputData->mNumberBuffers; ++b) {
    const sys::AudioBuffer &buffer = sys::bufferAt(*inputData, b);
    if (buffer.mData == nullptr) {
      continue;
    }
    const std::uint32_t samples = buffer.mDataByteSize / bytesPerSample;
    for (std::uint32_t i = 0; i < samples; ++i) {
      const float sample = sampleAt(buffer.mData, i, isFloat);
      if (std::isfinite(sample)) {
        peak = std::max(peak, std::fabs(sample));
      }
    }
  }

  const sys::AudioBuffer &first = sys::bufferAt(*inputData, 0);
  const std::uint32_t channels = std::max<std::uint32_t>(first.mNumberChannels, 1);
  const std::uint32_t bits = m_inputFormat.mBitsPerChannel;
  const std::uint32_t frames =
      bits < 8 || first.mData == nullptr ? 0 : first.mDataByteSize / (channels * (bits / 8));
  const double rate = m_inputFormat.mSampleRate;
  const std::uint64_t ticks =
      inputTime != nullptr && (inputTime->mFlags & sys::kAudioTimeStampHostTimeValid) != 0
          ? inputTime->mHostTime
          : sys::machAbsoluteTime();
  const std::uint64_t startNs = m_timebase.toNanoseconds(ticks);

  // A callback longer than a slot is spread over as many slots as it needs; a full ring drops
  // the rest. An empty callback still publishes one empty block.
  std::uint32_t start = 0;
  do {
    InputFrame *free = m_inputRing.freeSlot();
    if (free == nullptr) {
      break;
    }
    InputFrame &slot = *free;
    slot.count = std::min(frames - start, InputFrame::kCapacity);
    slot.sampleRate = rate;
    slot.hostTimeNs = startNs;
    if (start != 0 && rate > 0.0) {
      slot.hostTimeNs += static_cast<std::uint64_t>(static_cast<double>(start) * 1e9 / rate);
    }
    for (std::uint32_t i = 0; i < slot.count; ++i) {
      float sum = 0.0f;
      for (std::uint32_t c = 0; c < channels; ++c) {
        const float sample = sampleAt(first.mData, (start + i) * channels + c, isFloat);
        if (std::isfinite(sample)) {
          sum += sample;
        }
      }
      slot.samples[i] = clampSample(sum / static_cast<float>(channels));
    }
    start += slot.count;
    m_inputRing.publish();
  } while (start < frames);

  m_inputLevel.store(std::min(peak, 1.0f), std::memory_order_relaxed);
}

// --- Playback ---

void MacBackend::releaseOutput()
{
  m_silenced.store(true);
  endIOProc(m_bridge, m_outputProc);
  m_bridge = sys::kAudioObjectUnknown;
  m_outputRing.clear();
}

QString MacBackend::startOutput(const QString &deviceUid)
{
  releaseOutput();
  if (deviceUid != QLatin1String(kDriverBridgeUid)) {
    return kDriverNotInstalled;
  }
  const sys::AudioObjectID bridge = findDevice(outputDevices(), deviceUid);
  if (bridge == sys::kAudioObjectUnknown) {
    return kDriverNotInstalled;
  }

  // The driver's version, on its microphone; where several answer, the last one decides.
  bool versionRight = false;
  for (const QVariant &entry : inputDevices()) {
    const QVariantMap device = entry.toMap();
    if (device.value(QStringLiteral("id")).toString() != QLatin1String(kDriverMicrophoneUid)) {
      continue;
    }
    std::uint32_t version = 0;
    std::uint32_t size = sizeof version;
    versionRight =
        sys::audioObjectGetPropertyData(device.value(QStringLiteral("nativeId")).value<std::uint32_t>(),
                                        globalAddress(kDriverVersionProperty), size, &version) == 0 &&
        size == sizeof version && version == kDriverVersion;
  }
  if (!versionRight) {
    return QStringLiteral("driverVersionMismatch");
  }

  sys::AudioStreamBasicDescription format;
  if (!readStreamFormat(bridge, sys::kAudioStreamPropertyVirtualFormat, sys::kAudioObjectPropertyScopeOutput,
                        format) ||
      format.mSampleRate != 48000.0 || format.mChannelsPerFrame != 1 || format.mBitsPerChannel != 32 ||
      !isFloatFormat(format)) {
    return QStringLiteral("outputFormatUnsupported");
  }

  m_bridge = bridge;
  if (sys::audioDeviceCreateIOProcID(bridge, &MacBackend::render, this, m_outputProc) != 0 ||
      sys::audioDeviceStart(bridge, m_outputProc) != 0) {
    releaseOutput();
    return QStringLiteral("outputStartFailed");
  }
  // The driver keeps its microphone muted until resetOutput(false) unmutes it.
  m_silenced.store(false);
  return {};
}

sys::OSStatus MacBackend::render(sys::AudioObjectID, const sys::AudioTimeStamp *,
                                 const sys::AudioBufferList *, const sys::AudioTimeStamp *,
                                 sys::AudioBufferList *outputData, const sys::AudioTimeStamp *,
                                 void *clientData)
{
  static_cast<MacBackend *>(clientData)->play(outputData);
  return 0;
}

void MacBackend::play(sys::AudioBufferList *outputData)
{
  if (outputData == nullptr) {
    return;
  }
  const bool silenced = m_silenced.load(std::memory_order_relaxed);
  const std::uint64_t generation = m_resetGeneration.load(std::memory_order_acquire);
  if (generation != m_seenGeneration) {
    // A reset came since the last cycle: whatever was queued before it is dropped.
    m_seenGeneration = generation;
    m_outputRing.discard();
  }
  for (std::uint32_t b = 0; b < outputData->mNumberBuffers; ++b) {
    sys::AudioBuffer &buffer = sys::bufferAt(*outputData, b);
    if (buffer.mData == nullptr) {
      continue;
    }
    auto *samples = static_cast<float *>(buffer.mData);
    const std::uint32_t count = buffer.mDataByteSize / sizeof(float);
    std::uint32_t played = 0;
    if (!silenced) {
      played = m_outputRing.popEach(count, [&](float sample) { samples[played++] = sample; });
    }
    std::fill(samples + played, samples + count, 0.0f);
  }
}

bool MacBackend::writeOutput(const float *samples, std::uint64_t count)
{
  if (m_outputProc == nullptr || m_silenced.load()) {
    return false;
  }
  if (m_outputRing.size() > kMaxOutputQueued) {
    return false;
  }
  return m_outputRing.pushEach(count, [samples](std::uint64_t i) {
    const float sample = samples[i];
    return std::isfinite(sample) ? clampSample(sample) : 0.0f;
  });
}

std::uint32_t MacBackend::outputQueued()
{
  return m_outputRing.size();
}

bool MacBackend::flushDriverMicrophone(bool muted)
{
  const std::uint32_t flush = 1;
  const std::uint32_t mute = muted ? 1 : 0;
  for (const QVariant &entry : inputDevices()) {
    const QVariantMap device = entry.toMap();
    if (device.value(QStringLiteral("id")).toString() != QLatin1String(kDriverMicrophoneUid)) {
      continue;
    }
    const auto microphone = device.value(QStringLiteral("nativeId")).value<std::uint32_t>();
    if (sys::audioObjectSetPropertyData(microphone, globalAddress(kDriverFlushProperty), sizeof flush,
                                        &flush) != 0 ||
        sys::audioObjectSetPropertyData(microphone, globalAddress(kDriverMuteProperty), sizeof mute, &mute) !=
            0) {
      return false;
    }
  }
  return true;
}

void MacBackend::resetOutput(bool muted)
{
  m_silenced.store(true);
  if (m_outputProc == nullptr) {
    return;
  }
  if (sys::audioDeviceStop(m_bridge, m_outputProc) != 0) {
    return;
  }
  m_outputRing.clear();
  m_resetGeneration.fetch_add(1);
  if (!flushDriverMicrophone(muted)) {
    return;
  }
  if (sys::audioDeviceStart(m_bridge, m_outputProc) == 0) {
    m_silenced.store(muted);
  }
}

void MacBackend::stopOutput()
{
  releaseOutput();
}

std::unique_ptr<AudioBackend> createAudioBackend()
{
  return std::make_unique<MacBackend>();
}

} // namespace brimlock::audio
