#pragma once

// The store of reference packets received back (from a peer, or looped back from this very
// computer) for the echo canceller of the source pipeline. Each packet is placed on this
// computer's clock through the last clock pair of the reference session (its capture time on the
// sender's clock, minus the sender's clock offset), so that the source finds, for every
// microphone block, the speaker sound of the matching moment. At most 64 packets are kept.
//
// Worker thread only. Times are audioNowNs nanoseconds.

#include "gui/audio/PipelineUnits.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <map>

namespace brimlock::audio {

class ReferenceStore
{
public:
  // The session whose packets are stored; forgets what was stored and the clock.
  void setSession(const QString &sessionId);
  // When the session was last set (audioNowNs): a peer's reference can come only once its session
  // connects, which may be long after the source started, and the session is set again then.
  std::uint64_t sessionSetAt() const { return m_sessionSetAt; }
  // The session's media timestamp was captured at hostNs on the sender's clock; offsetNs is the
  // sender's clock minus this computer's, as last measured: the offset in use changes only when
  // a measurement is more than 5 ms away from it.
  void clock(const QString &sessionId, std::uint32_t timestamp, std::uint64_t hostNs, std::int64_t offsetNs);
  // Stores one packet of the session (960 bytes), when the clock places it within 200 ms before
  // and 20 ms after now.
  void receive(const QString &sessionId, const QByteArray &packet, std::uint32_t timestamp);

  // Fills far with the 480 interleaved stereo frames of the 10 ms starting at local time start;
  // false when the clock is unknown or a frame is missing.
  bool lookUp(std::uint64_t start, std::array<float, 2 * pipeline::kBlock> &far) const;
  // Drops the packets captured more than 300 ms before now.
  void prune(std::uint64_t now);

  // When the first and the last packet were stored since forgetArrivals; 0 = none.
  std::uint64_t firstArrivalAt() const { return m_firstArrivalAt; }
  std::uint64_t lastArrivalAt() const { return m_lastArrivalAt; }
  void forgetArrivals();

  // Empties the store and forgets the clock; keeps the session.
  void clear();

private:
  QString m_session;
  std::uint64_t m_sessionSetAt = 0;
  std::map<std::uint64_t, std::array<float, pipeline::kRefPacketFloats>> m_packets;
  std::uint32_t m_clockTimestamp = 0;
  std::uint64_t m_clockHostNs = 0;
  std::int64_t m_clockOffsetNs = 0;
  bool m_clockValid = false;
  std::uint64_t m_firstArrivalAt = 0;
  std::uint64_t m_lastArrivalAt = 0;
};

} // namespace brimlock::audio
