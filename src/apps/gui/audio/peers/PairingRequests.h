#pragma once

// The bounds on the audio control channel's connections and the pairing requests that wait for a
// person. At most 16 connections count, incoming and outgoing together; beside them at most 4
// incoming pairing requests wait. Of the 16, at most 4 are incoming connections that have not
// shown a certificate yet (unproven): opening connections costs nothing, so they make room for a
// newcomer, first those whose handshake has got nowhere (nothing sent, or its first message still
// incomplete), then the oldest. Nobody who merely opens connections can keep a trusted peer out or
// cut one whose handshake is under way. A request whose certificate passed the checks no longer
// counts among them: it waits for the person whatever connections arrive, and a request beyond the
// 4 that wait is turned away (and counted, so that the page can say so) rather than pushing out one
// that waits. A request this end made itself is the person's own doing and is never bounded here.
//
// It reads the service's connection table and decides; the service cuts what it names.

#include "gui/audio/peers/ControlConnection.h"

#include <QList>
#include <QStringList>
#include <QVariant>

namespace brimlock::audio {

class PairingRequests
{
public:
  static constexpr int kMaxConnections = 16;
  static constexpr int kMaxUnprovenIncoming = 4;
  static constexpr int kMaxWaitingRequests = 4;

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

  explicit PairingRequests(const ConnectionTable &connections);

  // Accepted by the listener and not trusted, with no certificate seen yet.
  static bool isUnproven(const ControlConnection &connection);
  // Accepted by the listener, its certificate passed the checks, and not trusted: a pairing
  // request that waits for the person.
  static bool isWaitingRequest(const ControlConnection &connection);

  // The connections that count against the 16: all but the incoming pairing requests.
  int countedConnections() const;
  bool full() const { return countedConnections() >= kMaxConnections; }
  // The unproven connections to cut so that one more incoming connection fits, those that have
  // got nowhere first, then the oldest.
  QStringList givingWayToIncoming() const;
  // Whether the connection is an incoming pairing request beyond those that may wait; it is then
  // counted as turned away, and the caller cuts it.
  bool turnsAway(const QString &id);
  // How many requests were turned away since the count last started again.
  int turnedAway() const { return m_turnedAway; }
  // Starts the count again; true when it was not zero.
  bool restartCount();

  // The person's answer to the request with this connection id.
  Consent answer(const QString &id, bool accept) const;

  // One map per pairing request (a connection whose fingerprint is known and not trusted):
  // "id" (connection id), "kind" ("pair"), "host", "fingerprint".
  QList<QVariant> pending() const;

private:
  const ConnectionTable &m_connections;
  int m_turnedAway = 0;
};

} // namespace brimlock::audio
