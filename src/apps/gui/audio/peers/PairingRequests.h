#pragma once

// The bounds on the audio control channel's connections and the pairing requests that wait for a
// person. Three kinds of connection are bounded apart, so that none can crowd out another:
// - Proven: an incoming connection whose certificate is trusted, and every connection this end
//   made (the person's own doing), at most 16.
// - Unproven: an incoming connection that has not shown a certificate yet. Opening one costs
//   nothing, so they follow the admission rule of every listener that takes strangers
//   (brimlock::admission): at most 256, at most 4 from one address, and a newcomer over a limit
//   takes the place of the one that has gone the longest without a step of its handshake, only of
//   one that has stalled a second, or is refused. A real peer makes a step every round trip, so
//   nobody who merely opens connections, however fast and from however few addresses, can keep
//   it out or cut it in the middle of its handshake.
// - Waiting: an incoming pairing request, whose certificate passed the checks and is not trusted,
//   at most 8, at most 1 from one address. A request beyond them is turned away rather than
//   pushing out one that waits (one a person may be reading); when it is turned away because 8
//   already wait, it is counted so that the page can say so. A certificate or an address whose
//   request the person rejected, or which waited its whole time unanswered, may not queue again
//   for a minute: whoever renews requests as soon as they are cut cannot keep the places.
//
// It reads the service's connection table and decides; the service cuts what it names.

#include "gui/audio/peers/ControlConnection.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>
#include <map>

namespace brimlock::audio {

class PairingRequests
{
public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kMaxConnections = 16;
  static constexpr int kMaxUnprovenIncoming = 256;
  static constexpr int kMaxUnprovenPerAddress = 4;
  // Several slow round trips: a peer that makes no step for that long is not shaking hands.
  static constexpr std::chrono::milliseconds kStallGrace{1000};
  static constexpr int kMaxWaitingRequests = 8;
  static constexpr int kMaxWaitingPerAddress = 1;
  static constexpr std::chrono::milliseconds kHoldOff{60000};
  // Certificates and addresses held off at once, at most.
  static constexpr int kMaxHeldOff = 64;

  // What the person's answer to a request comes to.
  enum class Consent {
    // No request has the id (a session's, say, or a connection already trusted), or it was
    // accepted before its certificate was seen: nothing happens.
    Ignored,
    // Rejected, or the peer went while the person decided: the connection is cut.
    Refused,
    // The certificate joins the trusted list and the connection goes on.
    Given
  };

  // Whether a newcomer is taken, and the unproven connection that gives way to it (none when
  // empty).
  struct Room
  {
    bool admitted = true;
    QString giveWay;
  };

  explicit PairingRequests(const ConnectionTable &connections);

  // Accepted by the listener and not trusted, with no certificate seen yet.
  static bool isUnproven(const ControlConnection &connection);
  // Accepted by the listener, its certificate passed the checks, and not trusted: a pairing
  // request that waits for the person.
  static bool isWaitingRequest(const ControlConnection &connection);

  // The proven connections, which count against the 16.
  int countedConnections() const;
  bool full() const { return countedConnections() >= kMaxConnections; }
  // Room for a newcomer from the address among the unproven connections.
  Room roomForIncoming(const QString &address, Clock::time_point now) const;
  // Whether the incoming connection, whose certificate has just been judged, is cut: a trusted one
  // beyond the 16, or a pairing request whose certificate or address is held off, beside another
  // from its address, or beyond those that may wait (then counted as turned away).
  bool turnsAway(const QString &id, Clock::time_point now);
  // Keeps the certificate and the address of an incoming pairing request that the person rejected
  // or that waited its whole time from queuing again for kHoldOff. Nothing for other connections.
  void holdOff(const QString &id, Clock::time_point now);
  // How many requests were turned away because too many waited, since the last restart.
  int turnedAway() const { return m_turnedAway; }
  // Starts the count again and lifts every hold-off; true when the count was not zero.
  bool restart();

  // The person's answer to the request with this connection id.
  Consent answer(const QString &id, bool accept) const;

  // One map per pairing request (a connection whose fingerprint is known and not trusted):
  // "id" (connection id), "kind" ("pair"), "host", "fingerprint".
  QList<QVariant> pending() const;

private:
  void liftEndedHoldOffs(Clock::time_point now);
  bool heldOff(const ControlConnection &connection, Clock::time_point now);
  // How many connections of the table pass the test, from the address when it is not empty.
  template <typename Test> int count(Test test, const QString &address = {}) const;

  const ConnectionTable &m_connections;
  int m_turnedAway = 0;
  // Until when each held-off certificate fingerprint or address may not queue (a fingerprint and
  // an address never read alike).
  std::map<QString, Clock::time_point> m_heldOff;
};

} // namespace brimlock::audio
