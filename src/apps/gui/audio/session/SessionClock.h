#pragma once

// The clock of a source's session with its reference peer. The source pings the peer every
// second; each answer that is believable gives one sample of the peer's clock minus this
// computer's, smoothed into the offset. The peer also tells when its reference samples were
// captured ("referenceClock"): a media timestamp and the peer's host time. The worker needs both
// to place the peer's reference on this computer's clock, so a pair is ready only once an offset
// exists and a capture time has come.
//
// Times are nanoseconds of the audio host clock; a peer's values are checked before use.

#include <cstdint>
#include <optional>

namespace brimlock::audio {

class SessionClock
{
public:
  // What the worker gets: the reference sample `timestamp` was captured at `hostNs` on the peer's
  // clock, which runs `offsetNs` ahead of this computer's.
  struct Pair
  {
    std::uint32_t timestamp = 0;
    std::uint64_t hostNs = 0;
    std::int64_t offsetNs = 0;
    bool operator==(const Pair &) const = default;
  };

  // A ping goes out at `now`: only its answer will count.
  void pingSent(std::uint64_t now) { m_pendingPingT0 = now; }
  // One answer: t0 as the ping carried it, t1 and t2 the peer's receipt and reply, t3 its
  // receipt here. False, and nothing changes, unless it answers the latest ping, unused, with
  // believable times (AudioSessionMessages' clockSample).
  bool answerReceived(std::uint64_t t0, std::uint64_t t1, std::uint64_t t2, std::uint64_t t3);
  // The peer's capture time of one reference sample. False, and nothing changes, for a time
  // beyond any host clock.
  bool captureReceived(std::uint32_t timestamp, std::uint64_t hostNs);
  // The newest pair with the newest offset; nothing before the first sample or capture time.
  std::optional<Pair> pair() const;

private:
  std::uint32_t m_timestamp = 0;
  std::uint64_t m_hostNs = 0;
  std::int64_t m_offsetNs = 0;
  bool m_offsetValid = false;
  std::uint64_t m_pendingPingT0 = 0;
};

} // namespace brimlock::audio
