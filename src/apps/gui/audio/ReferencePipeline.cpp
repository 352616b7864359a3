#include "gui/audio/ReferencePipeline.h"

#include "gui/audio/IAudioPipelineEvents.h"
#include "gui/audio/PipelineUnits.h"
#include "gui/audio/ReferenceCapture.h"
#include "gui/audio/VoiceProcessor.h"
#include "gui/audio/session/SessionText.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <span>

namespace brimlock::audio {

using namespace pipeline;

namespace {

constexpr std::uint64_t kRefPacketNs = 5 * kMs;
constexpr std::size_t kMaxRef48k = 8640;

// 48 kHz frames since the host clock's origin, modulo 2^32.
std::uint32_t mediaTimestamp(std::uint64_t ns)
{
  return static_cast<std::uint32_t>((ns / kSecond) * 48000 + ((ns % kSecond) * 48000) / kSecond);
}

std::int16_t toSample16(float x)
{
  if (!finite(x)) {
    return 0;
  }
  if (x < -1.0f) {
    return -32767;
  }
  return static_cast<std::int16_t>(std::lround(static_cast<double>(std::min(x, 1.0f)) * 32767.0));
}

} // namespace

ReferencePipeline::ReferencePipeline(ReferenceCapture &capture, VoiceProcessor &processor,
                                     IAudioPipelineEvents &events)
    : m_capture(capture), m_processor(processor), m_events(events),
      m_frame(std::make_unique<ReferenceFrame>()),
      m_resampler(processor, BlockResampler::Channels::Stereo, ReferenceFrame::kCapacity)
{
}

ReferencePipeline::~ReferencePipeline() = default;

void ReferencePipeline::clear()
{
  m_resampler.clear();
  m_ref48k.clear();
  m_packetTime = 0;
}

void ReferencePipeline::start(const QString &outputDeviceId, const QString &sessionId)
{
  m_session = sessionId;
  // A new capture starts without the previous one's timing or queued sound.
  clear();
  m_processor.resetReference();
  const AudioError error = reportedError(m_capture.start(outputDeviceId));
  m_active = error == AudioError::None;
  m_events.statusChanged(AudioRole::Reference, m_active ? AudioStatus::Sharing : AudioStatus::Idle, error);
}

void ReferencePipeline::reset()
{
  m_capture.stop();
  m_active = false;
  clear();
}

void ReferencePipeline::stop(AudioError error)
{
  m_active = false;
  m_capture.stop();
  clear();
  m_events.statusChanged(AudioRole::Reference, AudioStatus::Idle, error);
}

void ReferencePipeline::emitPacket()
{
  const std::uint64_t c = m_packetTime;
  m_packetTime += kRefPacketNs;
  QByteArray packet(kRefPacketBytes, Qt::Uninitialized);
  auto *bytes = reinterpret_cast<unsigned char *>(packet.data());
  for (std::uint32_t i = 0; i < kRefPacketFloats; ++i) {
    const auto value = static_cast<std::uint16_t>(toSample16(m_ref48k[i]));
    bytes[2 * i] = static_cast<unsigned char>(value >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(value & 0xff);
  }
  m_ref48k.erase(m_ref48k.begin(), m_ref48k.begin() + kRefPacketFloats);
  m_events.referenceEncoded(packet, mediaTimestamp(c), c, m_session);
}

void ReferencePipeline::step()
{
  if (!m_active) {
    return;
  }
  ReferenceFrame &frame = *m_frame;
  while (m_capture.popFrame(frame)) {
    if (frame.discontinuity) {
      m_resampler.restart();
      m_ref48k.clear();
      m_packetTime = 0;
      m_processor.resetReference();
    }
    const double rate = frame.sampleRate;
    if (!(rate >= 8000.0 && rate <= 384000.0) || frame.count > ReferenceFrame::kCapacity ||
        m_resampler.takeRate(rate) != BlockResampler::Format::Accepted) {
      stop(AudioError::ReferenceFormatUnsupported);
      return;
    }
    if (m_resampler.follow(frame.hostTimeNs, frame.count, rate).timing == BlockResampler::Timing::Gap) {
      stop(AudioError::ReferenceUnavailable);
      return;
    }
    const bool resampled = m_resampler.resample(
        frame.samples, frame.count, rate, [this](std::span<const float> block, std::uint64_t blockTime) {
          if (blockTime > kLate || m_ref48k.size() > kMaxRef48k ||
              !std::all_of(block.begin(), block.end(), finite)) {
            return false;
          }
          const std::uint64_t p = m_packetTime != 0 ? m_packetTime : blockTime;
          const std::uint64_t expected = p + (m_ref48k.size() / 2) * kSecond / 48000;
          const std::int64_t offset = signedDelta(blockTime, expected);
          if (magnitude(offset) > kContinuityTolerance) {
            return false;
          }
          m_packetTime = m_packetTime == 0 ? blockTime : m_packetTime + static_cast<std::uint64_t>(offset);
          m_ref48k.insert(m_ref48k.end(), block.begin(), block.end());
          return true;
        });
    if (!resampled) {
      stop(AudioError::ReferenceFormatUnsupported);
      return;
    }
    while (m_ref48k.size() >= kRefPacketFloats) {
      emitPacket();
    }
  }
  if (m_active && !m_capture.healthy()) {
    stop(AudioError::ReferenceUnavailable);
  }
}

} // namespace brimlock::audio
