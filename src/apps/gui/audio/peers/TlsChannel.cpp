#include "gui/audio/peers/TlsChannel.h"

#include "gui/audio/peers/ControlLines.h"
#include "gui/audio/peers/PeerAddresses.h"
#include "gui/audio/peers/PeerCertificate.h"

#include <QDateTime>
#include <QFile>
#include <QSslSocket>
#include <QSysInfo>
#include <QTcpServer>

#include <cerrno>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace brimlock::audio {

namespace {

// The socket's own read buffer: one byte more than the longest unfinished line kept, so that
// an over-long line is seen rather than left waiting in the socket.
constexpr qint64 kReadBufferBytes = controlline::kMaxLineBytes + 1;

// Hands each accepted descriptor to the service instead of queueing a socket.
class Listener : public QTcpServer
{
public:
  Listener(QObject *parent, std::function<void(qintptr)> onIncoming)
      : QTcpServer(parent), m_onIncoming(std::move(onIncoming))
  {
  }

protected:
  void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
  std::function<void(qintptr)> m_onIncoming;
};

} // namespace

TlsChannel::TlsChannel(QObject &owner) : m_owner(owner) {}

bool TlsChannel::loadIdentity(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return false;
  }
  const QByteArray pem = file.read(65536);
  const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
  if (certificates.isEmpty()) {
    return false;
  }
  QSslKey key(pem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
  if (key.isNull()) {
    key = QSslKey(pem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
  }
  if (key.isNull()) {
    return false;
  }
  m_certificate = certificates.first();
  m_key = key;
  return true;
}

QString TlsChannel::localFingerprint() const
{
  return peerFingerprint(m_certificate);
}

ControlError TlsChannel::listen(const QString &certificatePath, std::function<void(qintptr)> onIncoming)
{
  if (listening()) {
    return ControlError::None;
  }
  if (!loadIdentity(certificatePath)) {
    return ControlError::CertificateUnavailable;
  }
  auto *listener = new Listener(&m_owner, std::move(onIncoming));
  if (!listener->listen(QHostAddress::Any, kPort)) {
    listener->deleteLater();
    return ControlError::ListenFailed;
  }
  m_listener = listener;
  return ControlError::None;
}

bool TlsChannel::listening() const
{
  return m_listener && m_listener->isListening();
}

void TlsChannel::stopListening()
{
  if (m_listener) {
    m_listener->close();
    m_listener->deleteLater();
    m_listener = nullptr;
  }
}

QSslSocket *TlsChannel::adopt(qintptr descriptor)
{
  auto *socket = new QSslSocket(&m_owner);
  if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
    delete socket;
    ::close(static_cast<int>(descriptor));
    return nullptr;
  }
  return socket;
}

bool TlsChannel::betweenAllowedAddresses(const QSslSocket &socket)
{
  return PeerAddresses::isAllowedPeer(socket.peerAddress()) &&
         PeerAddresses::isLocalInterfaceAddress(socket.localAddress());
}

QSslSocket *TlsChannel::dial(const QHostAddress &peer)
{
  const QHostAddress local = PeerAddresses::localAddressFor(peer);
  if (local.isNull()) {
    return nullptr;
  }
  auto *socket = new QSslSocket(&m_owner);
  if (!socket->bind(local, 0)) {
    delete socket;
    return nullptr;
  }
  return socket;
}

void TlsChannel::secure(QSslSocket &socket) const
{
  socket.setLocalCertificate(m_certificate);
  socket.setPrivateKey(m_key);
  socket.setProtocol(QSsl::TlsV1_2OrLater);
  socket.setPeerVerifyMode(QSslSocket::VerifyPeer);
  socket.setPauseMode(QAbstractSocket::PauseOnSslErrors);
  socket.setReadBufferSize(kReadBufferBytes);
}

std::optional<QString> TlsChannel::judgePeer(const QSslSocket &socket)
{
  const QSslCertificate certificate = socket.peerCertificate();
  if (!isAcceptablePeerCertificate(certificate, QDateTime::currentDateTimeUtc())) {
    return std::nullopt;
  }
  return peerFingerprint(certificate);
}

bool TlsChannel::toleratesAll(const QList<QSslError> &errors)
{
  for (const QSslError &error : errors) {
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::HostNameMismatch:
    case QSslError::CertificateUntrusted:
      break;
    default:
      return false;
    }
  }
  return true;
}

bool TlsChannel::peerHasClosed(const QSslSocket &socket)
{
  if (socket.state() != QAbstractSocket::ConnectedState) {
    return true;
  }
  const auto descriptor = static_cast<int>(socket.socketDescriptor());
  if (descriptor < 0) {
    return true;
  }
  // The system holds the end of the stream and nothing before it.
  char byte = 0;
  const ssize_t peeked = ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void TlsChannel::writeHello(QSslSocket &socket)
{
  socket.write(controlline::lineOf(controlline::hello(QSysInfo::machineHostName())));
}

} // namespace brimlock::audio
