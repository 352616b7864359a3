#include "gui/audio/MacReferenceCapture.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brimlock::audio {

namespace {

const QString kCaptureFailed = QStringLiteral("referenceCaptureFailed");

bool acceptedTapFormat(const sys::AudioStreamBasicDescription &format)
{
  const std::uint32_t layout =
      format.mFormatFlags & (sys::kAudioFormatFlagIsPacked | sys::kAudioFormatFlagIsBigEndian);
  return format.mFormatID == sys::kAudioFormatLinearPCM &&
         (format.mFormatFlags & sys::kAudioFormatFlagIsFloat) != 0 && format.mBitsPerChannel == 32 &&
         (format.mChannelsPerFrame == 1 || format.mChannelsPerFrame == 2) &&
         std::isfinite(format.mSampleRate) && layout == sys::kAudioFormatFlagIsPacked &&
         format.mSampleRate >= 8000.0 && format.mSampleRate <= 384000.0;
}

// The transports of devices a silent output unit can hold open while the tap reads them.
bool acceptedTransport(std::uint32_t transport)
{
  switch (transport) {
  case sys::kAudioDeviceTransportTypeBuiltIn:
  case sys::kAudioDeviceTransportTypeDisplayPort:
  case sys::kAudioDeviceTransportTypeHDMI:
  case sys::kAudioDeviceTransportTypeThunderbolt:
  case sys::kAudioDeviceTransportTypeUSB:
    return true;
  default:
    return false;
  }
}

float cleanSample(float sample)
{
  return std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
}

// Sample index of a buffer, 0.0 when the buffer has no data or is too short.
float sampleOrSilence(const sys::AudioBuffer &buffer, std::uint32_t index)
{
  if (buffer.mData == nullptr || index >= buffer.mDataByteSize / sizeof(float)) {
    return 0.0f;
  }
  return static_cast<const float *>(buffer.mData)[index];
}

} // namespace

MacReferenceCapture::MacReferenceCapture()
{
  // Five listeners at most: registering them never grows the list.
  m_listeners.reserve(5);
}

MacReferenceCapture::~MacReferenceCapture()
{
  stop();
}

QString MacReferenceCapture::start(const QString &outputDeviceUid)
{
  stop();
  const std::string uid = outputDeviceUid.toStdString();
  // The driver's devices are never tapped: the bridge carries the peer's voice, not the room.
  if (uid.empty() || isDriverDevice(uid)) {
    return QStringLiteral("invalidDevice");
  }
  const QString error = startSteps(uid);
  if (!error.isEmpty()) {
    stop();
    return error;
  }
  m_startTime.store(sys::machAbsoluteTime());
  m_running.store(true);
  return {};
}

QString MacReferenceCapture::startSteps(const std::string &uid)
{
  sys::CATapDescription tap;
  tap.deviceUID = uid;
  tap.stream = 0;
  tap.name = "Tolvane Speaker Reference";
  tap.isPrivate = true;
  tap.muteBehavior = 0;
  if (sys::audioHardwareCreateProcessTap(tap, m_tap) != 0) {
    m_tap = sys::kAudioObjectUnknown;
    return kCaptureFailed;
  }
  if (!readStreamFormat(m_tap, sys::kAudioTapPropertyFormat, sys::kAudioObjectPropertyScopeGlobal,
                        m_format) ||
      !acceptedTapFormat(m_format)) {
    return QStringLiteral("inputFormatUnsupported");
  }
  std::string tapUid;
  if (sys::audioObjectGetPropertyString(m_tap, globalAddress(sys::kAudioTapPropertyUID), tapUid) != 0 ||
      tapUid.empty()) {
    return kCaptureFailed;
  }

  sys::AggregateDeviceDescription aggregate;
  aggregate.name = "Tolvane Private Speaker Reference";
  aggregate.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  aggregate.isPrivate = true;
  aggregate.tapAutoStart = true;
  aggregate.taps = {{tapUid, true}};
  if (sys::audioHardwareCreateAggregateDevice(aggregate, m_aggregate) != 0) {
    m_aggregate = sys::kAudioObjectUnknown;
    return kCaptureFailed;
  }
  if (sys::audioDeviceCreateIOProcID(m_aggregate, &MacReferenceCapture::capture, this, m_ioProc) != 0) {
    m_ioProc = nullptr;
    return kCaptureFailed;
  }
  if (sys::audioDeviceStart(m_aggregate, m_ioProc) != 0 || !keepAlive(uid)) {
    return kCaptureFailed;
  }

  const sys::AudioObjectPropertyAddress outputFormat{sys::kAudioStreamPropertyVirtualFormat,
                                                     sys::kAudioObjectPropertyScopeOutput,
                                                     sys::kAudioObjectPropertyElementMain};
  const bool listening =
      listen(sys::kAudioObjectSystemObject, globalAddress(sys::kAudioHardwarePropertyDefaultOutputDevice)) &&
      listen(m_tapped, globalAddress(sys::kAudioDevicePropertyDeviceIsAlive)) &&
      listen(m_tapped, globalAddress(sys::kAudioDevicePropertyNominalSampleRate)) &&
      listen(m_tapped, globalAddress(sys::kAudioDevicePropertyDeviceUID)) && listen(m_tapped, outputFormat);
  return listening ? QString() : kCaptureFailed;
}

bool MacReferenceCapture::keepAlive(const std::string &uid)
{
  std::vector<sys::AudioObjectID> devices;
  if (!readSystemDevices(devices)) {
    return false;
  }
  sys::AudioObjectID device = sys::kAudioObjectUnknown;
  for (const sys::AudioObjectID candidate : devices) {
    if (readDeviceString(candidate, sys::kAudioDevicePropertyDeviceUID) == uid) {
      device = candidate;
    }
  }
  if (device == sys::kAudioObjectUnknown) {
    return false;
  }
  std::uint32_t transport = 0;
  std::uint32_t size = sizeof transport;
  if (sys::audioObjectGetPropertyData(device, globalAddress(sys::kAudioDevicePropertyTransportType), size,
                                      &transport) != 0 ||
      size != sizeof transport || !acceptedTransport(transport)) {
    return false;
  }

  m_tapped = device;
  const sys::AudioComponentDescription halOutput{sys::kAudioUnitType_Output, sys::kAudioUnitSubType_HALOutput,
                                                 sys::kAudioUnitManufacturer_Apple, 0, 0};
  const sys::AudioComponent component = sys::audioComponentFindNext(nullptr, halOutput);
  if (component == nullptr || sys::audioComponentInstanceNew(component, m_keepAlive) != 0) {
    return false;
  }
  const std::uint32_t off = 0;
  const std::uint32_t on = 1;
  const sys::AURenderCallbackStruct callback{&MacReferenceCapture::silence, this};
  return sys::audioUnitSetProperty(m_keepAlive, sys::kAudioOutputUnitProperty_EnableIO,
                                   sys::kAudioUnitScope_Input, 1, &off, sizeof off) == 0 &&
         sys::audioUnitSetProperty(m_keepAlive, sys::kAudioOutputUnitProperty_EnableIO,
                                   sys::kAudioUnitScope_Output, 0, &on, sizeof on) == 0 &&
         sys::audioUnitSetProperty(m_keepAlive, sys::kAudioOutputUnitProperty_CurrentDevice,
                                   sys::kAudioUnitScope_Global, 0, &m_tapped, sizeof m_tapped) == 0 &&
         sys::audioUnitSetProperty(m_keepAlive, sys::kAudioUnitProperty_SetRenderCallback,
                                   sys::kAudioUnitScope_Input, 0, &callback, sizeof callback) == 0 &&
         sys::audioUnitInitialize(m_keepAlive) == 0 && sys::audioOutputUnitStart(m_keepAlive) == 0;
}

bool MacReferenceCapture::listen(sys::AudioObjectID object, const sys::AudioObjectPropertyAddress &address)
{
  if (sys::audioObjectAddPropertyListener(object, address, &MacReferenceCapture::changed, this) != 0) {
    return false;
  }
  m_listeners.push_back({object, address});
  return true;
}

void MacReferenceCapture::stop()
{
  m_running.store(false);
  for (const Listener &listener : m_listeners) {
    sys::audioObjectRemovePropertyListener(listener.object, listener.address, &MacReferenceCapture::changed,
                                           this);
  }
  m_listeners.clear();
  if (m_keepAlive != nullptr) {
    sys::audioOutputUnitStop(m_keepAlive);
    sys::audioUnitUninitialize(m_keepAlive);
    sys::audioComponentInstanceDispose(m_keepAlive);
    m_keepAlive = nullptr;
  }
  endIOProc(m_aggregate, m_ioProc);
  if (m_aggregate != sys::kAudioObjectUnknown) {
    sys::audioHardwareDestroyAggregateDevice(m_aggregate);
    m_aggregate = sys::kAudioObjectUnknown;
  }
  if (m_tap != sys::kAudioObjectUnknown) {
    sys::audioHardwareDestroyProcessTap(m_tap);
    m_tap = sys::kAudioObjectUnknown;
  }
  m_ring.clear();
  m_lastCallback.store(0);
  m_startTime.store(0);
  m_pendingDiscontinuity.store(false);
  m_changed.store(false);
  m_tapped = sys::kAudioObjectUnknown;
}

bool MacReferenceCapture::popFrame(ReferenceFrame &frame)
{
  return m_ring.pop(frame);
}

QString MacReferenceCapture::name()
{
  return QStringLiteral("unknown");
}

bool MacReferenceCapture::healthy()
{
  std::uint64_t last = m_lastCallback.load();
  if (last == 0) {
    last = m_startTime.load();
  }
  if (!m_running.load() || last == 0 || m_changed.load()) {
    return false;
  }
  return m_timebase.toNanoseconds(sys::machAbsoluteTime() - last) < kSilenceLimitNs;
}

sys::OSStatus MacReferenceCapture::capture(sys::AudioObjectID, const sys::AudioTimeStamp *,
                                           const sys::AudioBufferList *inputData,
                                           const sys::AudioTimeStamp *inputTime, sys::AudioBufferList *,
                                           const sys::AudioTimeStamp *, void *clientData)
{
  auto *self = static_cast<MacReferenceCapture *>(clientData);
  const bool usable = inputData != nullptr && inputTime != nullptr && inputData->mNumberBuffers != 0 &&
                      (inputTime->mFlags & sys::kAudioTimeStampHostTimeValid) != 0 &&
                      sys::bufferAt(*inputData, 0).mData != nullptr &&
                      sys::bufferAt(*inputData, 0).mNumberChannels != 0;
  if (!usable) {
    self->m_pendingDiscontinuity.store(true);
    return 0;
  }
  self->publish(*inputData, self->m_timebase.toNanoseconds(inputTime->mHostTime));
  self->m_lastCallback.store(sys::machAbsoluteTime(), std::memory_order_relaxed);
  return 0;
}

void MacReferenceCapture::publish(const sys::AudioBufferList &input, std::uint64_t startNs)
{
  const sys::AudioBuffer &first = sys::bufferAt(input, 0);
  const std::uint32_t channels = first.mNumberChannels;
  const std::uint32_t frameBytes = channels * sizeof(float);
  const std::uint32_t frames = first.mDataByteSize < frameBytes ? 0 : first.mDataByteSize / frameBytes;
  // One channel in each of two buffers: stereo delivered non-interleaved.
  const bool split = channels == 1 && input.mNumberBuffers >= 2;
  const auto *samples = static_cast<const float *>(first.mData);
  const double rate = m_format.mSampleRate;

  for (std::uint32_t start = 0; start < frames; start += ReferenceFrame::kCapacity) {
    ReferenceFrame *free = m_ring.freeSlot();
    if (free == nullptr) {
      m_pendingDiscontinuity.store(true);
      return;
    }
    ReferenceFrame &slot = *free;
    slot.count = std::min(frames - start, ReferenceFrame::kCapacity);
    slot.sampleRate = rate;
    slot.hostTimeNs = startNs + static_cast<std::uint64_t>(static_cast<double>(start) * 1e9 / rate);
    slot.discontinuity = m_pendingDiscontinuity.exchange(false);
    for (std::uint32_t i = 0; i < slot.count; ++i) {
      const std::uint32_t frame = start + i;
      float left = 0.0f;
      float right = 0.0f;
      if (split) {
        left = sampleOrSilence(first, frame);
        right = sampleOrSilence(sys::bufferAt(input, 1), frame);
      } else {
        left = samples[frame * channels];
        right = channels >= 2 ? samples[frame * channels + 1] : left;
      }
      slot.samples[2 * i] = cleanSample(left);
      slot.samples[2 * i + 1] = cleanSample(right);
    }
    m_ring.publish();
  }
}

sys::OSStatus MacReferenceCapture::silence(void *, std::uint32_t *, const sys::AudioTimeStamp *,
                                           std::uint32_t, std::uint32_t, sys::AudioBufferList *ioData)
{
  if (ioData == nullptr) {
    return 0;
  }
  for (std::uint32_t b = 0; b < ioData->mNumberBuffers; ++b) {
    sys::AudioBuffer &buffer = sys::bufferAt(*ioData, b);
    if (buffer.mData != nullptr) {
      std::memset(buffer.mData, 0, buffer.mDataByteSize);
    }
  }
  return 0;
}

sys::OSStatus MacReferenceCapture::changed(sys::AudioObjectID, std::uint32_t,
                                           const sys::AudioObjectPropertyAddress *, void *clientData)
{
  static_cast<MacReferenceCapture *>(clientData)->m_changed.store(true);
  return 0;
}

std::unique_ptr<ReferenceCapture> createReferenceCapture()
{
  return std::make_unique<MacReferenceCapture>();
}

} // namespace brimlock::audio
