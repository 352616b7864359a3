#pragma once

// The TLS side of the audio control channel: this end's identity (the certificate and key of the
// GUI's PEM file), the listener on TCP port 24801, and the sockets it accepts or dials, each set
// up the same way: TLS 1.2 or later, a certificate on both ends, the handshake paused on the
// peer's certificate so that it can be judged and its fingerprint compared with the trusted list
// (certificate pinning rather than a chain of authorities). What the connections carry is the
// service's affair.
//
// A plain object of the GUI main thread; the listener and the sockets are children of the owner.

#include "gui/audio/peers/ControlError.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QSslSocket;
class QTcpServer;

namespace brimlock::audio {

class TlsChannel
{
public:
  static constexpr quint16 kPort = 24801;

  explicit TlsChannel(QObject &owner);

  // Listens on every local address with the identity of the PEM file, handing each accepted
  // descriptor to onIncoming. None also when already listening (the identity is then not
  // reloaded), CertificateUnavailable or ListenFailed.
  ControlError listen(const QString &certificatePath, std::function<void(qintptr)> onIncoming);
  bool listening() const;
  void stopListening();
  // Loads the certificate and key of the PEM file (its first 64 KiB); false leaves the identity
  // as it was.
  bool loadIdentity(const QString &path);
  // The fingerprint of the certificate this end presents.
  QString localFingerprint() const;

  // The socket of an accepted descriptor, connected; null (the descriptor closed) when the socket
  // refuses it.
  QSslSocket *adopt(qintptr descriptor);
  // Whether the peer's address and this end's address of an accepted socket are those the channel
  // talks between.
  static bool betweenAllowedAddresses(const QSslSocket &socket);
  // A socket bound to the local Ethernet or Wi-Fi address that shares a subnet with the peer, not
  // yet connected; null when there is none or binding fails.
  QSslSocket *dial(const QHostAddress &peer);
  // Sets the socket up with the current identity: the peer must present a certificate, the
  // handshake pauses on the errors reported for it, the read buffer holds one byte more than the
  // longest unfinished line kept.
  void secure(QSslSocket &socket) const;

  // The fingerprint of the peer's certificate when it passes the judgment; nothing otherwise.
  static std::optional<QString> judgePeer(const QSslSocket &socket);
  // Whether every error the TLS layer reported is one a self-signed, pinned certificate brings.
  static bool toleratesAll(const QList<QSslError> &errors);
  // Whether the peer has closed its end (or the connection has failed) although the socket has
  // not reported it yet.
  static bool peerHasClosed(const QSslSocket &socket);
  // Writes this end's hello line.
  static void writeHello(QSslSocket &socket);

private:
  QObject &m_owner;
  QSslCertificate m_certificate;
  QSslKey m_key;
  QPointer<QTcpServer> m_listener;
};

} // namespace brimlock::audio
