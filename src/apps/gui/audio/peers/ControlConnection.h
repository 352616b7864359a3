#pragma once

// One TLS connection of the audio control channel and the states it passes through. It is named
// by its connection id (a UUID) until the peer's hello is accepted, as the id of a pairing
// request; from then on by its peer id, the peer's certificate fingerprint.

#include "gui/audio/peers/ControlLines.h"

#include <QString>

#include <chrono>
#include <map>
#include <memory>

class QSslSocket;

namespace brimlock::audio {

struct ControlConnection
{
  enum class State {
    // Attached; the peer's certificate has not been seen.
    Handshaking,
    // The certificate passed the checks and is not trusted: a pairing request.
    AwaitingTrust,
    // In the trusted list, or the person approved it; the peer's hello has not come yet.
    Trusted,
    // The peer's hello was accepted: the connection carries the session's lines.
    Ready
  };
  enum class Direction {
    // Accepted by the listener.
    Incoming,
    // Opened by this end on request.
    Outgoing
  };

  bool trusted() const { return state == State::Trusted || state == State::Ready; }
  bool ready() const { return state == State::Ready; }
  bool incoming() const { return direction == Direction::Incoming; }
  // Of two connections between the same two ends, whether both ends keep this newcomer rather
  // than the one that is ready. Dialled in opposite directions, both keep the one dialled by the
  // end with the lower fingerprint, which each end finds the same way from the same two
  // fingerprints. Dialled the same way (a peer that connects again), or with no order between
  // the ends, the one that is ready stays.
  bool keptOver(const ControlConnection &ready) const;

  QString id;
  // The peer's certificate fingerprint; empty until the TLS layer has shown the certificate.
  QString fingerprint;
  // The fingerprint of the certificate this end presents on the connection: with the peer's, it
  // decides which of two connections between the same two ends both keep.
  QString localFingerprint;
  QString peerId;
  QString name;
  QSslSocket *socket = nullptr;
  // The peer's address as text: connections and pairing requests are bounded per address.
  QString address;
  controlline::LineBuffer buffer;
  State state = State::Handshaking;
  Direction direction = Direction::Outgoing;
  // When it was attached, in the order of all connections: of two unproven ones that stalled
  // alike, the older gives way.
  quint64 order = 0;
  // When the peer last made a step of its handshake: its arrival, then its whole first message,
  // which this end answers. A real peer makes one every round trip.
  std::chrono::steady_clock::time_point lastStep;
  // Outgoing: the connection to the peer was made, so whatever ends it later is the peer's answer.
  bool reached = false;
  // This end cut it (its own rule or the person's doing), rather than the peer or the network.
  bool cutHere = false;
};

// The connections by connection id.
using ConnectionTable = std::map<QString, std::unique_ptr<ControlConnection>>;

} // namespace brimlock::audio
