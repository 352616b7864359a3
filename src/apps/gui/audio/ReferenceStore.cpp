#include "gui/audio/ReferenceStore.h"

#include "gui/audio/AudioClock.h"

namespace brimlock::audio {

using namespace pipeline;

namespace {

constexpr std::size_t kMaxStoredReferences = 64;
// A measured clock offset of a reference peer is taken up once it differs from the one in use
// by more than this.
constexpr std::uint64_t kOffsetTolerance = 5 * kMs;

} // namespace

void ReferenceStore::setSession(const QString &sessionId)
{
  m_session = sessionId;
  m_sessionSetAt = audioNowNs();
  m_packets.clear();
  m_clockValid = false;
}

void ReferenceStore::clock(const QString &sessionId, std::uint32_t timestamp, std::uint64_t hostNs,
                           std::int64_t offsetNs)
{
  if (sessionId != m_session) {
    return;
  }
  m_clockTimestamp = timestamp;
  m_clockHostNs = hostNs;
  // The offset is measured across the network once a second, and each measurement moves it by
  // the measurement's own error: up to milliseconds on a busy computer. Each move would shift the
  // reference against the microphone by as much, and the echo canceller, whose filter matches the
  // room to a fraction of a sample, would learn the room again every time. So the offset in use
  // follows only moves beyond that error (the clocks' drift adds up to them slowly); smaller ones
  // the canceller's own delay estimate takes up.
  if (!m_clockValid || magnitude(offsetNs - m_clockOffsetNs) > kOffsetTolerance) {
    m_clockOffsetNs = offsetNs;
  }
  m_clockValid = true;
}

void ReferenceStore::receive(const QString &sessionId, const QByteArray &packet, std::uint32_t timestamp)
{
  if (sessionId != m_session || !m_clockValid || packet.size() != kRefPacketBytes) {
    return;
  }
  const std::uint64_t now = audioNowNs();
  if (magnitude(m_clockOffsetNs) > kLate || m_clockHostNs > kLate || now > kLate) {
    return;
  }
  const std::int64_t dt = static_cast<std::int64_t>(static_cast<std::int32_t>(timestamp - m_clockTimestamp)) *
                          1'000'000'000 / 48000;
  const std::int64_t t = static_cast<std::int64_t>(m_clockHostNs) - m_clockOffsetNs + dt;
  const std::int64_t localNow = static_cast<std::int64_t>(now);
  if (t < 0 || localNow - t > static_cast<std::int64_t>(200 * kMs) ||
      t - localNow > static_cast<std::int64_t>(20 * kMs)) {
    return;
  }
  if (m_packets.size() >= kMaxStoredReferences && !m_packets.contains(static_cast<std::uint64_t>(t))) {
    return;
  }
  auto &frames = m_packets[static_cast<std::uint64_t>(t)];
  const auto *bytes = reinterpret_cast<const unsigned char *>(packet.constData());
  for (std::uint32_t i = 0; i < kRefPacketFloats; ++i) {
    const auto value = static_cast<std::int16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    frames[i] = static_cast<float>(value) / 32768.0f;
  }
  m_lastArrivalAt = now;
  if (m_firstArrivalAt == 0) {
    m_firstArrivalAt = now;
  }
}

bool ReferenceStore::lookUp(std::uint64_t start, std::array<float, 2 * kBlock> &far) const
{
  if (!m_clockValid) {
    return false;
  }
  for (std::uint32_t i = 0; i < kBlock; ++i) {
    const std::uint64_t t = start + static_cast<std::uint64_t>(i) * kSecond / 48000;
    auto entry = m_packets.upper_bound(t);
    if (entry == m_packets.begin()) {
      return false;
    }
    --entry;
    const std::uint64_t d = t - entry->first;
    std::uint64_t k = 0;
    if (d * 48000 < kRefPacketFrames * kSecond) {
      k = d * 48000 / kSecond;
    } else if (d <= 5'021'000) {
      // Up to about one frame (21 us) past a packet's end still reads its last frame.
      k = kRefPacketFrames - 1;
    } else {
      return false;
    }
    far[2 * i] = entry->second[2 * k];
    far[2 * i + 1] = entry->second[2 * k + 1];
  }
  return true;
}

void ReferenceStore::prune(std::uint64_t now)
{
  while (!m_packets.empty() && m_packets.begin()->first + 300 * kMs < now) {
    m_packets.erase(m_packets.begin());
  }
}

void ReferenceStore::forgetArrivals()
{
  m_firstArrivalAt = m_lastArrivalAt = 0;
}

void ReferenceStore::clear()
{
  m_packets.clear();
  m_clockHostNs = 0;
  m_clockValid = false;
}

} // namespace brimlock::audio
