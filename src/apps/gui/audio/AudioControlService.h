#pragma once

// The audio control channel between the GUI programs of two computers: TLS over TCP port 24801,
// a certificate on both ends, one compact JSON object per line. A peer is trusted when the
// SHA-256 fingerprint of its certificate is in the audio trusted list
// ("internalConfig/audio/trustedPeers", separate from the core's trust files) or when the user
// approves it; once both ends trust each other they exchange a hello
// ({"type":"hello","version":1,"name":<host name>}) and every later line is handed to the
// session layer unchanged.
//
// A connection is named by its connection id (a UUID) until its hello is accepted, as the "id"
// of a pairing request in pending() and the argument of approve(); from then on by its peer id,
// the fingerprint as 64 lower-case hexadecimal digits, in peers(), message, disconnected and
// send().
//
// Its parts (peers/): the TLS side and this end's identity (TlsChannel), the trusted list
// (TrustStore), the bounds on connections and the pairing requests that wait (PairingRequests),
// which addresses count (PeerAddresses). Limits: see PairingRequests; a connection that is not
// trusted and ready after the pending time-out (60 s, the time a person has to answer a pairing
// request) is cut, and an incoming one whose certificate has not been seen after the handshake
// time-out (5 s). A connection this end made that the other computer closes before its hello
// (turned away, rejected, left unanswered, or no longer taken) is reported by dialFailed, so that
// the person who dialled learns that the other computer is not taking requests: nothing else on
// the wire says so. At most 65536 bytes of an unfinished line; a sent line of at most 65536 bytes,
// and nothing queued once 128 KiB wait to be written; a hello name of at most 256 UTF-16 code
// units, kept as plain text without control or direction-override characters.
//
// Both computers may connect to each other at once. Each end keeps one connection per peer, and
// both keep the same one: of two connections dialled in opposite directions, the one dialled by
// the end whose certificate fingerprint is the lower (as text) stays, whichever hello came first;
// of two dialled the same way, the one that became ready first stays. An end decides only when
// it holds two ready candidates, so it never drops its only connection over a duplicate it has
// not seen; the other end then sees the duplicate close. Nothing of this is on the wire.
//
// The handshake runs to its end also for a certificate that is not trusted yet: the request then
// waits for the person with the connection open and read, so that a peer that goes away takes
// its request with it at once. Nothing such a peer sends is read as a line before approval.
//
// Signals: changed() when peers, their states or the pairing requests may have changed;
// message(peerId, object) for each line of a ready peer; disconnected(peerId) when a ready
// connection is removed. Handlers may call back into the service (approve, forget, close).
//
// A plain object of the GUI main thread; no locks.

#include "gui/audio/peers/ControlConnection.h"
#include "gui/audio/peers/ControlLines.h"
#include "gui/audio/peers/PairingRequests.h"
#include "gui/audio/peers/TlsChannel.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>

class QSslSocket;

namespace brimlock::audio {

class AudioControlService : public QObject
{
  Q_OBJECT

public:
  static constexpr quint16 kPort = TlsChannel::kPort;
  static constexpr int kMaxConnections = PairingRequests::kMaxConnections;
  static constexpr int kMaxUnprovenIncoming = PairingRequests::kMaxUnprovenIncoming;
  static constexpr int kMaxUnprovenPerAddress = PairingRequests::kMaxUnprovenPerAddress;
  static constexpr std::chrono::milliseconds kStallGrace = PairingRequests::kStallGrace;
  static constexpr int kMaxWaitingRequests = PairingRequests::kMaxWaitingRequests;
  static constexpr int kMaxWaitingPerAddress = PairingRequests::kMaxWaitingPerAddress;
  static constexpr std::chrono::milliseconds kHoldOff = PairingRequests::kHoldOff;
  static constexpr qsizetype kMaxLineBytes = controlline::kMaxLineBytes;
  static constexpr qint64 kMaxQueuedBytes = 131072;
  static constexpr int kMaxNameLength = controlline::kMaxNameLength;
  static constexpr int kProtocolVersion = controlline::kProtocolVersion;
  static constexpr std::chrono::milliseconds kPendingTimeout{60000};
  static constexpr std::chrono::milliseconds kHandshakeTimeout{5000};

  explicit AudioControlService(QObject *parent = nullptr);
  ~AudioControlService() override;

  AudioControlService(const AudioControlService &) = delete;
  AudioControlService &operator=(const AudioControlService &) = delete;

  // Listens on every local address at port 24801 with the certificate and key of the PEM file.
  // The failures come as the codes the page names (controlErrorCode): "" (also when already
  // listening; the identity is then not reloaded), "certificateUnavailable" or "listenFailed".
  QString listen(const QString &certificatePath);
  // Starts a connection to a literal IPv4 or IPv6 address from the local Ethernet or Wi-Fi
  // address that shares its subnet. "" when the attempt has started, "invalidAddress",
  // "peerLimit" or "certificateUnavailable"; later failures remove the connection.
  QString connectPeer(const QString &host, quint16 port, const QString &certificatePath);
  // The user's answer to the pairing request with this connection id; an accepted fingerprint
  // joins the trusted list. Unknown ids (a session's, say) are ignored.
  void approve(const QString &connectionId, bool accept);
  // Removes the fingerprint from the trusted list and ends every connection that presented it.
  // True when it was trusted or connected.
  bool forget(const QString &fingerprint);
  // Writes the object as one line to the ready peer; false (nothing written) when there is no
  // such peer, the line would exceed 65536 bytes, 128 KiB already wait to be written, or the
  // socket did not take the whole line.
  bool send(const QString &peerId, const QJsonObject &message);

  // One map per ready connection: "id" (peer id), "name", "host", "localAddress",
  // "fingerprint", "status" ("connected"). Addresses carried as IPv4-mapped IPv6 are shown as
  // IPv4.
  QList<QVariant> peers() const;
  // One map per pairing request (a connection whose fingerprint is known and not trusted):
  // "id" (connection id), "kind" ("pair"), "host", "fingerprint".
  QList<QVariant> pending() const;
  // How many incoming pairing requests were turned away because kMaxWaitingRequests already
  // waited for the person, since the service last closed.
  int turnedAwayRequests() const;
  // The audio trusted list as stored.
  static QStringList trustedPeers();

  // Stops listening and removes every connection; the identity stays loaded. The count of
  // turned-away requests starts again, and every certificate and address held off may queue again.
  void close();

  // How long a connection may take to become trusted and ready (tests shorten it).
  void setPendingTimeout(std::chrono::milliseconds timeout);
  // How long an incoming connection may take to show its certificate (tests shorten it).
  void setHandshakeTimeout(std::chrono::milliseconds timeout);

signals:
  void changed();
  void message(const QString &peerId, const QJsonObject &message);
  void disconnected(const QString &peerId);
  // A connection this end made ended without being taken, with the code the page names
  // ("notTakingRequests": the other computer closed it before its hello).
  void dialFailed(const QString &code);

private:
  void incoming(qintptr descriptor);
  // Makes room for one more incoming connection from the address by cutting the unproven one that
  // gives way; false when the newcomer is refused.
  bool makeRoomForIncoming(const QString &address);
  // Cuts the incoming connection whose certificate has just been judged when the bounds turn it
  // away; true when it did.
  bool turnedAway(const QString &id);
  // Makes the connection, whose hello has just been accepted, the peer's one: when the peer is
  // ready on another connection, one of the two is cut by the rule both ends compute. False when
  // this connection is not the one kept or no longer exists.
  bool keepOnePerPeer(const QString &id);
  void attach(QSslSocket *socket, ControlConnection::Direction direction);
  // The connection when it exists and its peer certificate passes the judgment (its fingerprint
  // is then stored); otherwise it is cut and the result is null.
  ControlConnection *judgePeer(const QString &id);
  void checkCertificate(const QString &id, const QList<QSslError> &errors);
  void encrypted(const QString &id);
  void receive(const QString &id);
  void abortConnection(const QString &id);
  void removeConnection(const QString &id);
  ControlConnection *find(const QString &id) const;
  ControlConnection *findReady(const QString &peerId) const;

  TlsChannel m_channel;
  ConnectionTable m_connections;
  PairingRequests m_requests;
  std::chrono::milliseconds m_pendingTimeout = kPendingTimeout;
  std::chrono::milliseconds m_handshakeTimeout = kHandshakeTimeout;
  quint64 m_attached = 0;
};

} // namespace brimlock::audio
