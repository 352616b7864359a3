#include "gui/audio/ReceiverPipeline.h"

#include "gui/audio/AudioBackend.h"
#include "gui/audio/AudioClock.h"
#include "gui/audio/IAudioPipelineEvents.h"
#include "gui/audio/PipelineUnits.h"
#include "gui/audio/VoiceProcessor.h"
#include "gui/audio/session/SessionText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

namespace brimlock::audio {

using namespace pipeline;

namespace {

constexpr std::uint64_t kFrameNs = 20 * kMs;
constexpr std::size_t kMaxJitterPackets = 8;
// A voice packet may lead the next frame to play by at most 160 ms.
constexpr std::uint32_t kMaxLead = 7680;
// Ratio change per sample of buffered audio away from the target. 500 ppm of drift between two
// clocks is made up 125 samples from the target: a slow sender is followed at the shortest
// delay too, where the playback queue alone averages 960 samples.
constexpr double kDriftGain = 0.000004;
// Samples written to the output ring in one piece.
constexpr std::size_t kOutputBlock = 240;

} // namespace

ReceiverPipeline::ReceiverPipeline(AudioBackend &backend, VoiceProcessor &processor,
                                   IAudioPipelineEvents &events)
    : m_backend(backend), m_processor(processor), m_events(events)
{
}

std::uint64_t ReceiverPipeline::targetDelayNs() const
{
  return static_cast<std::uint64_t>(std::clamp(4.0 * m_jitterNs + 20'000'000.0, 20'000'000.0, 80'000'000.0));
}

void ReceiverPipeline::dropPlayout()
{
  m_jitterBuffer.clear();
  m_playoutClock = 0;
}

void ReceiverPipeline::fail(AudioError error)
{
  m_backend.resetOutput(true);
  dropPlayout();
  m_active = false;
  m_events.statusChanged(AudioRole::Receiver, AudioStatus::Idle, error);
}

void ReceiverPipeline::start(const QString &sessionId, const QString &outputDeviceId)
{
  if (m_active && sessionId != m_session) {
    m_events.statusChanged(AudioRole::Receiver, AudioStatus::Idle, AudioError::ReceiverBusy);
    return;
  }
  const AudioError error = reportedError(m_backend.startOutput(outputDeviceId));
  if (error != AudioError::None) {
    m_active = false;
    m_events.statusChanged(AudioRole::Receiver, AudioStatus::Idle, error);
    return;
  }
  const std::uint64_t now = audioNowNs();
  m_active = true;
  m_packetSeen = m_playoutStarted = false;
  m_startedAt = now;
  m_jitterValid = false;
  m_jitterNs = 5'000'000.0;
  m_smoothedLevel = 1920.0;
  m_ratio = 1.0;
  m_muted = m_minimumSet = false;
  m_session = sessionId;
  dropPlayout();
  m_lastPacketAt = now;
  m_missingCount = 0;
  // Nothing decoded for an earlier stream is played on this one.
  m_processor.resetReceiver();
  m_backend.resetOutput(false);
  m_events.statusChanged(AudioRole::Receiver, AudioStatus::Receiving, AudioError::None);
}

void ReceiverPipeline::reset()
{
  m_backend.resetOutput(true);
  m_backend.stopOutput();
  m_active = false;
  m_session.clear();
  dropPlayout();
}

// Packets behind the next frame to play can never be played: they go, so they cannot fill the
// buffer.
void ReceiverPipeline::pruneBehindPlayout()
{
  std::erase_if(m_jitterBuffer, [this](const auto &entry) {
    return static_cast<std::int32_t>(entry.first - m_playoutTimestamp) < 0;
  });
}

// A packet behind the playout point while playout has nothing of the stream left and makes up
// frames: the sender is not gone, playout has overtaken it (a sender's clock slower than the
// drift control can follow, or a stall longer than the delay). Without going back to the
// stream every later packet would be refused, and the sender taken for gone.
bool ReceiverPipeline::overtaken(std::uint32_t timestamp)
{
  const std::int32_t lead = static_cast<std::int32_t>(timestamp - m_playoutTimestamp);
  pruneBehindPlayout();
  return lead < 0 && lead >= -static_cast<std::int32_t>(kMaxLead) && m_jitterBuffer.empty() &&
         m_missingCount > 0;
}

void ReceiverPipeline::receive(const QString &sessionId, const QByteArray &packet, std::uint32_t timestamp,
                               std::uint64_t queuedAt)
{
  if (queuedAt + 100 * kMs < audioNowNs()) {
    return;
  }
  if (!m_active || m_muted || sessionId != m_session) {
    return;
  }
  if (m_minimumSet && static_cast<std::int32_t>(timestamp - m_minimumTimestamp) < 0) {
    return;
  }
  bool rejoin = false;
  if (m_playoutClock != 0 && static_cast<std::uint32_t>(timestamp - m_playoutTimestamp) > kMaxLead) {
    if (!overtaken(timestamp)) {
      return;
    }
    rejoin = true;
  }
  const std::uint64_t arrival = audioNowNs();
  if (m_jitterValid) {
    const std::int32_t d = static_cast<std::int32_t>(timestamp - m_jitterPrevTimestamp);
    if (d >= 1 && d <= 48000 && arrival >= m_jitterPrevArrival) {
      const double interval = static_cast<double>(arrival - m_jitterPrevArrival);
      const double s = std::min(std::abs(interval - static_cast<double>(d) * 1e9 / 48000.0), 200'000'000.0);
      m_jitterNs += (s - m_jitterNs) / 16.0;
      m_jitterPrevTimestamp = timestamp;
      m_jitterPrevArrival = arrival;
    }
  } else {
    m_jitterPrevTimestamp = timestamp;
    m_jitterPrevArrival = arrival;
    m_jitterValid = true;
  }
  m_packetSeen = true;
  if (rejoin) {
    // Playout ran past the stream and made up every frame since: it goes back to this packet,
    // which the next refill plays at once, and holds back the frames after it as a new stream.
    m_playoutTimestamp = timestamp;
    m_playoutClock = audioNowNs() + targetDelayNs();
  }
  if (m_playoutClock == 0) {
    m_playoutTimestamp = timestamp;
    m_playoutClock = audioNowNs() + targetDelayNs();
    m_backend.resetOutput(false);
  }
  pruneBehindPlayout();
  if (m_jitterBuffer.size() >= kMaxJitterPackets) {
    return;
  }
  m_jitterBuffer.try_emplace(timestamp, packet);
  m_lastPacketAt = audioNowNs();
}

void ReceiverPipeline::mute(const QString &sessionId, bool muted, std::uint32_t timestamp)
{
  if (sessionId != m_session) {
    return;
  }
  m_muted = muted;
  m_minimumSet = true;
  m_minimumTimestamp = timestamp;
  dropPlayout();
  m_playoutStarted = false;
  m_lastPacketAt = audioNowNs();
  m_processor.resetReceiver();
  m_backend.resetOutput(muted);
}

// When no buffered packet lies on the grid of the next frame (the sender moved its grid), the
// grid moves to the earliest of them, so that playout goes on from it.
void ReceiverPipeline::reanchor()
{
  if (m_jitterBuffer.empty()) {
    return;
  }
  std::uint32_t earliest = std::numeric_limits<std::uint32_t>::max();
  for (const auto &entry : m_jitterBuffer) {
    const std::uint32_t lead = entry.first - m_playoutTimestamp;
    if (lead % kFrame == 0) {
      return;
    }
    earliest = std::min(earliest, lead);
  }
  m_playoutTimestamp += earliest % kFrame;
}

// One 20 ms frame into the playback queue; false when it has to wait for its packet or the
// queue refused it.
bool ReceiverPipeline::refill(std::uint64_t now)
{
  pruneBehindPlayout();
  reanchor();
  std::array<float, kFrame> pcm;
  QByteArray packet;
  bool fec = false;
  if (auto own = m_jitterBuffer.find(m_playoutTimestamp); own != m_jitterBuffer.end()) {
    packet = std::move(own->second);
    m_jitterBuffer.erase(own);
    m_missingCount = 0;
  } else if (auto next = m_jitterBuffer.find(m_playoutTimestamp + kFrame); next != m_jitterBuffer.end()) {
    packet = next->second;
    fec = true;
    ++m_missingCount;
  } else if (m_playoutClock > now) {
    return false;
  } else {
    ++m_missingCount;
  }
  const bool decoded =
      m_missingCount <= 3 &&
      m_processor.decode(std::span(reinterpret_cast<const std::uint8_t *>(packet.constData()),
                                   static_cast<std::size_t>(packet.size())),
                         pcm, fec);
  if (!decoded) {
    pcm.fill(0.0f);
  }
  if (!m_processor.queuePlayback(pcm)) {
    return false;
  }
  m_playoutTimestamp += kFrame;
  m_playoutClock += kFrameNs;
  return true;
}

void ReceiverPipeline::step(std::uint64_t now)
{
  if (!m_active || m_muted) {
    return;
  }
  const bool gone = (m_packetSeen && (now < m_lastPacketAt || now - m_lastPacketAt > 250 * kMs)) ||
                    (!m_packetSeen && now >= m_startedAt && now - m_startedAt > 15 * kSecond) ||
                    now < m_startedAt;
  if (gone) {
    fail(AudioError::PeerUnavailable);
    return;
  }
  if (m_playoutClock == 0) {
    return;
  }
  if (!m_playoutStarted) {
    if (m_playoutClock > now) {
      return;
    }
    m_playoutStarted = true;
  }
  std::array<float, kOutputBlock> out;
  for (int i = 0; i < 8; ++i) {
    if (m_backend.outputQueued() > kFrame - 1) {
      return;
    }
    while (m_processor.playbackQueued() < kBlock) {
      if (!refill(now)) {
        break;
      }
    }
    const double level = static_cast<double>(kFrame * m_jitterBuffer.size()) +
                         static_cast<double>(m_processor.playbackQueued());
    const double target = static_cast<double>(targetDelayNs() * 48000 / kSecond + 240);
    m_smoothedLevel += (level - m_smoothedLevel) / 256.0;
    const double e = (m_smoothedLevel - target) * kDriftGain;
    const double desired = e < -0.002 ? 0.998 : 1.0 + std::min(e, 0.002);
    m_ratio += (desired - m_ratio) / 32.0;
    if (!m_processor.playback(out, m_ratio)) {
      return;
    }
    if (!m_backend.writeOutput(out.data(), out.size())) {
      fail(AudioError::OutputStartFailed);
      return;
    }
  }
}

} // namespace brimlock::audio
