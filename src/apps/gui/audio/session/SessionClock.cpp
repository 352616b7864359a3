#include "gui/audio/session/SessionClock.h"

#include "gui/audio/AudioSessionMessages.h"

namespace brimlock::audio {

namespace msg = sessionmessage;

bool SessionClock::answerReceived(std::uint64_t t0, std::uint64_t t1, std::uint64_t t2, std::uint64_t t3)
{
  const std::optional<std::int64_t> sample = msg::clockSample(m_pendingPingT0, t0, t1, t2, t3);
  if (!sample)
    return false;
  // A second answer to the same ping does not count.
  m_pendingPingT0 = 0;
  m_offsetNs = m_offsetValid ? msg::smoothOffset(m_offsetNs, *sample) : *sample;
  m_offsetValid = true;
  return true;
}

bool SessionClock::captureReceived(std::uint32_t timestamp, std::uint64_t hostNs)
{
  if (hostNs > msg::kMaxClockNs)
    return false;
  m_timestamp = timestamp;
  m_hostNs = hostNs;
  return true;
}

std::optional<SessionClock::Pair> SessionClock::pair() const
{
  if (!m_offsetValid || m_hostNs == 0)
    return std::nullopt;
  return Pair{m_timestamp, m_hostNs, m_offsetNs};
}

} // namespace brimlock::audio
