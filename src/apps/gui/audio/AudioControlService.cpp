#include "gui/audio/AudioControlService.h"

#include "gui/audio/peers/PeerAddresses.h"
#include "gui/audio/peers/TrustStore.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTimer>
#include <QUuid>

#include <optional>
#include <utility>

namespace brimlock::audio {

using State = ControlConnection::State;
using Direction = ControlConnection::Direction;
using Clock = PairingRequests::Clock;

AudioControlService::AudioControlService(QObject *parent)
    : QObject(parent), m_channel(*this), m_requests(m_connections)
{
}

AudioControlService::~AudioControlService()
{
  close();
}

QStringList AudioControlService::trustedPeers()
{
  return TrustStore::fingerprints();
}

void AudioControlService::setPendingTimeout(std::chrono::milliseconds timeout)
{
  m_pendingTimeout = timeout;
}

void AudioControlService::setHandshakeTimeout(std::chrono::milliseconds timeout)
{
  m_handshakeTimeout = timeout;
}

QString AudioControlService::listen(const QString &certificatePath)
{
  return controlErrorCode(
      m_channel.listen(certificatePath, [this](qintptr descriptor) { incoming(descriptor); }));
}

int AudioControlService::turnedAwayRequests() const
{
  return m_requests.turnedAway();
}

bool AudioControlService::makeRoomForIncoming(const QString &address)
{
  const PairingRequests::Room room = m_requests.roomForIncoming(address, Clock::now());
  if (!room.giveWay.isEmpty()) {
    abortConnection(room.giveWay);
  }
  return room.admitted;
}

bool AudioControlService::turnedAway(const QString &id)
{
  if (!m_requests.turnsAway(id, Clock::now())) {
    return false;
  }
  abortConnection(id);
  return true;
}

void AudioControlService::incoming(qintptr descriptor)
{
  QSslSocket *socket = m_channel.adopt(descriptor);
  if (socket == nullptr) {
    return;
  }
  // A handler of the changed() that a cut connection emits may have closed the service.
  if (!TlsChannel::betweenAllowedAddresses(*socket) ||
      !makeRoomForIncoming(PeerAddresses::text(socket->peerAddress())) || !m_channel.listening()) {
    socket->abort();
    delete socket;
    return;
  }
  attach(socket, Direction::Incoming);
}

QString AudioControlService::connectPeer(const QString &host, quint16 port, const QString &certificatePath)
{
  QHostAddress address;
  if (!address.setAddress(host)) {
    address = QHostAddress();
  }
  if (port == 0 || !PeerAddresses::isAllowedPeer(address)) {
    return controlErrorCode(ControlError::InvalidAddress);
  }
  if (m_requests.full()) {
    return controlErrorCode(ControlError::PeerLimit);
  }
  if (!m_channel.loadIdentity(certificatePath)) {
    return controlErrorCode(ControlError::CertificateUnavailable);
  }
  QSslSocket *socket = m_channel.dial(address);
  if (socket == nullptr) {
    return controlErrorCode(ControlError::InvalidAddress);
  }
  attach(socket, Direction::Outgoing);
  socket->connectToHostEncrypted(address.toString(), port, QIODevice::ReadWrite,
                                 QAbstractSocket::AnyIPProtocol);
  return controlErrorCode(ControlError::None);
}

void AudioControlService::attach(QSslSocket *socket, Direction direction)
{
  auto connection = std::make_unique<ControlConnection>();
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  connection->id = id;
  connection->socket = socket;
  connection->direction = direction;
  connection->order = ++m_attached;
  connection->lastStep = Clock::now();
  connection->address = PeerAddresses::text(socket->peerAddress());
  connection->localFingerprint = m_channel.localFingerprint();
  m_connections.emplace(id, std::move(connection));

  m_channel.secure(*socket);

  connect(socket, &QSslSocket::sslErrors, this,
          [this, id](const QList<QSslError> &errors) { checkCertificate(id, errors); });
  connect(socket, &QSslSocket::encrypted, this, [this, id] { encrypted(id); });
  connect(socket, &QSslSocket::readyRead, this, [this, id] { receive(id); });
  connect(socket, &QSslSocket::disconnected, this, [this, id] { removeConnection(id); });
  connect(socket, &QSslSocket::errorOccurred, this, [this, id, socket] {
    if (socket->state() == QAbstractSocket::UnconnectedState) {
      removeConnection(id);
    }
  });
  // Bound to the socket, so it cannot fire once the socket is gone.
  QTimer::singleShot(m_pendingTimeout, Qt::CoarseTimer, socket, [this, id] {
    const ControlConnection *connection = find(id);
    if (connection != nullptr && !connection->ready()) {
      // A request nobody answered: its peer may not queue it again at once.
      m_requests.holdOff(id, Clock::now());
      abortConnection(id);
    }
  });

  if (direction == Direction::Outgoing) {
    connect(
        socket, &QSslSocket::connected, this,
        [this, id] {
          if (ControlConnection *connection = find(id)) {
            connection->reached = true;
          }
        },
        Qt::SingleShotConnection);
  } else {
    // Handshake bytes go out once the peer's whole first message has arrived: a step.
    connect(
        socket, &QSslSocket::encryptedBytesWritten, this,
        [this, id] {
          if (ControlConnection *connection = find(id)) {
            connection->lastStep = Clock::now();
          }
        },
        Qt::SingleShotConnection);
    // A peer that means to pair shows its certificate within milliseconds; one that has not after
    // a few seconds only holds a slot.
    QTimer::singleShot(m_handshakeTimeout, Qt::CoarseTimer, socket, [this, id] {
      const ControlConnection *connection = find(id);
      if (connection != nullptr && connection->fingerprint.isEmpty()) {
        abortConnection(id);
      }
    });
    socket->startServerEncryption();
  }
}

ControlConnection *AudioControlService::judgePeer(const QString &id)
{
  ControlConnection *connection = find(id);
  if (connection == nullptr) {
    return nullptr;
  }
  const std::optional<QString> fingerprint = TlsChannel::judgePeer(*connection->socket);
  if (!fingerprint) {
    abortConnection(id);
    return nullptr;
  }
  connection->fingerprint = *fingerprint;
  return connection;
}

void AudioControlService::checkCertificate(const QString &id, const QList<QSslError> &errors)
{
  // Judged first and whatever the errors say: a certificate that fails the judgment could
  // otherwise pair as long as the TLS layer reported only tolerated errors for it.
  ControlConnection *connection = judgePeer(id);
  if (connection == nullptr) {
    return;
  }
  if (!TlsChannel::toleratesAll(errors)) {
    abortConnection(id);
    return;
  }
  connection->state = TrustStore::contains(connection->fingerprint) ? State::Trusted : State::AwaitingTrust;
  if (turnedAway(id)) {
    return;
  }
  // The handshake goes on whether trusted or not. A connection left paused here is not read, so
  // a peer that left while its pairing request waited would go unnoticed: its request would
  // stay for the person to accept. Completed, the connection is read, its close is seen at
  // once, and what it sends waits unparsed until the person has answered.
  connection->socket->ignoreSslErrors(errors);
  connection->socket->resume();
  emit changed();
}

void AudioControlService::encrypted(const QString &id)
{
  // Also here: a certificate the TLS layer found nothing to report about is judged as well.
  ControlConnection *connection = judgePeer(id);
  if (connection == nullptr) {
    return;
  }
  if (!connection->trusted()) {
    if (!TrustStore::contains(connection->fingerprint)) {
      connection->state = State::AwaitingTrust;
      if (turnedAway(id)) {
        return;
      }
      emit changed();
      return;
    }
    connection->state = State::Trusted;
    if (turnedAway(id)) {
      return;
    }
  }
  TlsChannel::writeHello(*connection->socket);
  // What the peer wrote while this end waited for the user (TLS 1.3 lets it write once its own
  // side of the handshake is done) may already sit in the buffer, with no further arrival to
  // announce it.
  receive(id);
}

void AudioControlService::receive(const QString &id)
{
  ControlConnection *connection = find(id);
  if (connection == nullptr) {
    return;
  }
  connection->buffer.append(connection->socket->readAll());
  if (connection->trusted()) {
    while (const std::optional<QByteArray> line = connection->buffer.takeLine()) {
      const std::optional<QJsonObject> object = controlline::readObject(*line);
      if (!object) {
        abortConnection(id);
        return;
      }
      if (connection->ready()) {
        emit message(connection->peerId, *object);
      } else {
        const std::optional<QString> name = controlline::readHello(*object);
        if (!name) {
          abortConnection(id);
          return;
        }
        if (!keepOnePerPeer(id)) {
          return;
        }
        connection->state = State::Ready;
        connection->peerId = connection->fingerprint;
        connection->name = *name;
        emit changed();
      }
      if (find(id) != connection) {
        return;
      }
    }
  }
  // Only what could not be consumed counts: an unfinished line of a trusted peer, or all an
  // untrusted peer has sent. Complete lines never do, however many arrive at once.
  if (connection->buffer.size() > kMaxLineBytes) {
    abortConnection(id);
  }
}

void AudioControlService::approve(const QString &connectionId, bool accept)
{
  switch (m_requests.answer(connectionId, accept)) {
  case PairingRequests::Consent::Ignored:
    return;
  case PairingRequests::Consent::Refused:
    // Rejected: its peer may not queue it again at once.
    m_requests.holdOff(connectionId, Clock::now());
    abortConnection(connectionId);
    return;
  case PairingRequests::Consent::Given:
    break;
  }
  ControlConnection *connection = find(connectionId);
  TrustStore::add(connection->fingerprint);
  connection->state = State::Trusted;
  // Still in its handshake, the encrypted step writes the hello once it is complete.
  if (connection->socket->isEncrypted()) {
    TlsChannel::writeHello(*connection->socket);
  }
  emit changed();
  connection = find(connectionId);
  if (connection != nullptr && connection->socket->isEncrypted()) {
    receive(connectionId);
  }
}

bool AudioControlService::keepOnePerPeer(const QString &id)
{
  // A loop: the handlers of the cut connection's signals run before this one goes on.
  while (const ControlConnection *connection = find(id)) {
    const ControlConnection *ready = findReady(connection->fingerprint);
    if (ready == nullptr) {
      return true;
    }
    if (!connection->keptOver(*ready)) {
      abortConnection(id);
      return false;
    }
    const QString duplicate = ready->id;
    abortConnection(duplicate);
  }
  return false;
}

bool AudioControlService::forget(const QString &fingerprint)
{
  const bool wasTrusted = TrustStore::remove(fingerprint);
  QStringList ids;
  for (const auto &[id, connection] : m_connections) {
    if (!fingerprint.isEmpty() && connection->fingerprint == fingerprint) {
      ids.append(id);
    }
  }
  for (const QString &id : std::as_const(ids)) {
    abortConnection(id);
  }
  if (wasTrusted && ids.isEmpty()) {
    emit changed();
  }
  return wasTrusted || !ids.isEmpty();
}

bool AudioControlService::send(const QString &peerId, const QJsonObject &message)
{
  const QByteArray line = controlline::lineOf(message);
  if (line.size() > kMaxLineBytes) {
    return false;
  }
  ControlConnection *connection = findReady(peerId);
  if (connection == nullptr || connection->socket->bytesToWrite() >= kMaxQueuedBytes) {
    return false;
  }
  return connection->socket->write(line) == line.size();
}

QList<QVariant> AudioControlService::peers() const
{
  QList<QVariant> list;
  for (const auto &[id, connection] : m_connections) {
    if (!connection->ready()) {
      continue;
    }
    list.append(
        QVariantMap{{QStringLiteral("id"), connection->peerId},
                    {QStringLiteral("name"), connection->name},
                    {QStringLiteral("host"), PeerAddresses::text(connection->socket->peerAddress())},
                    {QStringLiteral("localAddress"), PeerAddresses::text(connection->socket->localAddress())},
                    {QStringLiteral("fingerprint"), connection->fingerprint},
                    {QStringLiteral("status"), QStringLiteral("connected")}});
  }
  return list;
}

QList<QVariant> AudioControlService::pending() const
{
  return m_requests.pending();
}

void AudioControlService::close()
{
  const bool countReset = m_requests.restart();
  m_channel.stopListening();
  QStringList ids;
  for (const auto &[id, connection] : m_connections) {
    ids.append(id);
  }
  for (const QString &id : std::as_const(ids)) {
    abortConnection(id);
  }
  if (countReset && ids.isEmpty()) {
    emit changed();
  }
}

void AudioControlService::abortConnection(const QString &id)
{
  ControlConnection *connection = find(id);
  if (connection == nullptr) {
    return;
  }
  connection->cutHere = true;
  connection->socket->abort();
  // abort() reports no disconnection for a socket that was still connecting.
  removeConnection(id);
}

void AudioControlService::removeConnection(const QString &id)
{
  const auto it = m_connections.find(id);
  if (it == m_connections.end()) {
    return;
  }
  const std::unique_ptr<ControlConnection> connection = std::move(it->second);
  m_connections.erase(it);
  connection->socket->disconnect(this);
  connection->socket->deleteLater();
  if (!connection->peerId.isEmpty()) {
    emit disconnected(connection->peerId);
  }
  // A connection this end made, which the other computer closed before it took it, is its answer
  // to the person who dialled.
  const bool turnedAwayThere = !connection->incoming() && connection->reached && !connection->ready() &&
                               !connection->cutHere &&
                               connection->socket->error() == QAbstractSocket::RemoteHostClosedError;
  emit changed();
  if (turnedAwayThere) {
    emit dialFailed(controlErrorCode(ControlError::NotTakingRequests));
  }
}

ControlConnection *AudioControlService::find(const QString &id) const
{
  const auto it = m_connections.find(id);
  return it == m_connections.end() ? nullptr : it->second.get();
}

ControlConnection *AudioControlService::findReady(const QString &peerId) const
{
  for (const auto &[id, connection] : m_connections) {
    if (connection->ready() && connection->peerId == peerId) {
      return connection.get();
    }
  }
  return nullptr;
}

} // namespace brimlock::audio
