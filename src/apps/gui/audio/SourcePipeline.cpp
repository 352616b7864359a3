#include "gui/audio/SourcePipeline.h"

#include "gui/audio/AudioBackend.h"
#include "gui/audio/AudioClock.h"
#include "gui/audio/IAudioPipelineEvents.h"
#include "gui/audio/ReferenceStore.h"
#include "gui/audio/VoiceProcessor.h"
#include "gui/audio/session/SessionText.h"

#include <algorithm>
#include <span>

namespace brimlock::audio {

using namespace pipeline;

namespace {

constexpr std::size_t kMaxInput48k = 9600;
constexpr std::uint64_t kLevelInterval = 50 * kMs;

} // namespace

SourcePipeline::SourcePipeline(AudioBackend &backend, VoiceProcessor &processor, ReferenceStore &store,
                               IAudioPipelineEvents &events)
    : m_backend(backend), m_processor(processor), m_store(store), m_events(events),
      m_inputFrame(std::make_unique<InputFrame>()),
      m_resampler(processor, BlockResampler::Channels::Mono, InputFrame::kCapacity)
{
}

SourcePipeline::~SourcePipeline() = default;

void SourcePipeline::clear()
{
  m_input48k.clear();
  m_resampler.clear();
  m_frameFill = 0;
  m_blockTime = 0;
  m_lastInputAt = 0;
}

void SourcePipeline::alignVoiceTimestamp()
{
  if (m_secondHalf) {
    m_voiceTimestamp += kBlock;
    m_secondHalf = false;
  }
}

void SourcePipeline::fail(AudioError error)
{
  m_backend.stopInput();
  m_active = false;
  m_events.statusChanged(AudioRole::Source, AudioStatus::Idle, error);
}

void SourcePipeline::start(const QString &inputDeviceId, bool referenceEnabled, std::uint64_t generation,
                           bool muteLatched)
{
  m_generation = generation;
  if (muteLatched) {
    m_active = false;
    return;
  }
  m_backend.stopInput();
  clear();
  alignVoiceTimestamp();
  const AudioError error = reportedError(m_backend.startInput(inputDeviceId));
  m_active = error == AudioError::None;
  m_echoEnabled = referenceEnabled;
  m_lastInputAt = m_startedAt = audioNowNs();
  m_lastCancelledAt = 0;
  m_store.forgetArrivals();
  m_processor.resetSource();
  m_events.statusChanged(AudioRole::Source, m_active ? AudioStatus::Starting : AudioStatus::Idle, error);
}

void SourcePipeline::mute()
{
  m_active = false;
  m_backend.stopInput();
  m_input48k.clear();
  m_resampler.dropStaged();
  m_blockTime = 0;
  m_frameFill = 0;
  m_processor.resetSource();
  alignVoiceTimestamp();
  m_events.sourceMuted(m_voiceTimestamp);
}

void SourcePipeline::reset()
{
  m_backend.stopInput();
  m_active = false;
  clear();
}

void SourcePipeline::pump()
{
  InputFrame &frame = *m_inputFrame;
  while (m_active && m_backend.popInputFrame(frame)) {
    const double rate = frame.sampleRate;
    if (frame.count == 0 || !(rate >= 8000.0 && rate <= 384000.0) || frame.hostTimeNs == 0) {
      continue;
    }
    const BlockResampler::Format format = m_resampler.takeRate(rate);
    if (format == BlockResampler::Format::RateChanged) {
      fail(AudioError::InputFormatChanged);
      return;
    }
    if (format == BlockResampler::Format::Unsupported) {
      fail(AudioError::InputFormatUnsupported);
      return;
    }
    const BlockResampler::Continuity continuity = m_resampler.follow(frame.hostTimeNs, frame.count, rate);
    if (continuity.timing == BlockResampler::Timing::Continuous) {
      shiftTime(m_blockTime, continuity.delta);
    } else if (continuity.timing == BlockResampler::Timing::Gap) {
      // What is queued no longer lines up with the device's time.
      m_input48k.clear();
      m_blockTime = frame.hostTimeNs;
      m_frameFill = 0;
      m_processor.resetSource();
    }
    m_lastInputAt = audioNowNs();
    if (m_blockTime == 0) {
      m_blockTime = frame.hostTimeNs;
    }
    const bool resampled = m_resampler.resample(
        frame.samples, frame.count, rate, [this](std::span<const float> block, std::uint64_t) {
          m_input48k.insert(m_input48k.end(), block.begin(), block.end());
          return true;
        });
    if (!resampled) {
      fail(AudioError::InputFormatUnsupported);
      return;
    }
    if (m_input48k.size() > kMaxInput48k) {
      m_input48k.clear();
      m_blockTime = 0;
      m_frameFill = 0;
      m_processor.resetSource();
    }
  }
}

void SourcePipeline::watch(std::uint64_t now)
{
  if (m_active &&
      (!m_backend.inputFormatValid() || (m_lastInputAt != 0 && m_lastInputAt + 250 * kMs < now))) {
    m_active = false;
    m_backend.stopInput();
    m_input48k.clear();
    m_events.statusChanged(AudioRole::Source, AudioStatus::Idle, AudioError::InputUnavailable);
  }
}

bool SourcePipeline::referenceLost(std::uint64_t now) const
{
  const std::uint64_t firstReferenceAt = m_store.firstArrivalAt();
  const std::uint64_t lastReferenceAt = m_store.lastArrivalAt();
  return (m_lastCancelledAt != 0 && m_lastCancelledAt + 250 * kMs < now) ||
         (m_lastCancelledAt == 0 && firstReferenceAt != 0 && firstReferenceAt + kSecond < now) ||
         (lastReferenceAt != 0 && lastReferenceAt + 250 * kMs < now) ||
         (lastReferenceAt == 0 && std::max(m_startedAt, m_store.sessionSetAt()) + 15 * kSecond < now);
}

void SourcePipeline::step(std::uint64_t now)
{
  std::array<float, kBlock> nearBlock;
  std::array<float, kBlock> out;
  std::array<float, 2 * kBlock> far;
  while (m_active && m_input48k.size() >= kBlock) {
    if (m_echoEnabled && m_blockTime + 40 * kMs > now) {
      break;
    }
    std::copy_n(m_input48k.begin(), kBlock, nearBlock.begin());
    m_input48k.erase(m_input48k.begin(), m_input48k.begin() + kBlock);
    const std::uint64_t t = m_blockTime;
    bool ok = true;
    if (!m_echoEnabled) {
      out = nearBlock;
    } else if (t <= 20 * kMs || !m_store.lookUp(t - 20 * kMs, far)) {
      ok = false;
    } else {
      ok = m_processor.echoCancel(nearBlock, far, 20, out);
    }
    m_blockTime += kBlockNs;
    const std::uint32_t ts = m_voiceTimestamp;
    const bool startsSlot = !m_secondHalf;
    m_voiceTimestamp += kBlock;
    m_secondHalf = !m_secondHalf;
    for (float &x : out) {
      if (!finite(x)) {
        ok = false;
        break;
      }
      x = std::clamp(x, -1.0f, 1.0f);
    }
    if (!ok) {
      m_frameFill = 0;
      if (referenceLost(now)) {
        fail(AudioError::ReferenceUnavailable);
        break;
      }
      continue;
    }
    if (m_echoEnabled) {
      m_lastCancelledAt = now;
    }
    if (m_frameFill == 0) {
      if (!startsSlot) {
        // The first half of this slot was lost: a packet starting here would leave the grid.
        continue;
      }
      m_frameTimestamp = ts;
    }
    std::copy(out.begin(), out.end(), m_frameBuffer.begin() + m_frameFill);
    m_frameFill += kBlock;
    if (m_frameFill == kFrame) {
      m_frameFill = 0;
      emitFrame(t - kBlockNs);
    }
  }
  m_store.prune(now);
}

void SourcePipeline::emitFrame(std::uint64_t capturedAt)
{
  const std::vector<std::uint8_t> packet = m_processor.encode(m_frameBuffer);
  if (!packet.empty()) {
    m_events.voiceEncoded(
        QByteArray(reinterpret_cast<const char *>(packet.data()), static_cast<int>(packet.size())),
        m_frameTimestamp, capturedAt, m_generation);
  }
}

void SourcePipeline::reportLevel(std::uint64_t now)
{
  if (m_lastLevelAt + kLevelInterval >= now) {
    return;
  }
  m_lastLevelAt = now;
  const double current = m_backend.inputLevel();
  if (current != m_lastLevel) {
    m_lastLevel = current;
    m_events.levelChanged(current);
  }
}

} // namespace brimlock::audio
