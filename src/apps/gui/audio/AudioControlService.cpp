#include "gui/audio/AudioControlService.h"

#include "gui/audio/peers/PeerCertificate.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkInterface>
#include <QSslSocket>
#include <QSysInfo>
#include <QTcpServer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace brimlock::audio {

struct AudioControlService::Connection
{
  QString id;
  QString fingerprint;
  // The fingerprint of the certificate this end presents on the connection: with the peer's, it
  // decides which of two connections between the same two ends both keep.
  QString localFingerprint;
  QString peerId;
  QString name;
  QSslSocket *socket = nullptr;
  controlline::LineBuffer buffer;
  bool trusted = false;
  bool ready = false;
  // Accepted by the listener (rather than opened by connectPeer): such connections count
  // against the caps on unproven connections and on waiting requests.
  bool incoming = false;
  // When it was attached, in the order of all connections: the oldest unproven one gives way.
  quint64 order = 0;
  // This end has answered a whole first message of the peer's handshake: the peer is making
  // progress, unlike one that sends nothing or trickles its first message.
  bool answered = false;
};

namespace {

using Connection = AudioControlService::Connection;

const QString kTrustedPeersKey = QStringLiteral("internalConfig/audio/trustedPeers");
// The socket's own read buffer: one byte more than the longest unfinished line kept, so that
// an over-long line is seen rather than left waiting in the socket.
constexpr qint64 kReadBufferBytes = 65537;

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

// An IPv4 address carried as IPv4-mapped IPv6 becomes that IPv4 address.
QHostAddress plainAddress(const QHostAddress &address)
{
  bool isIpv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIpv4);
  if (isIpv4 && address.protocol() == QAbstractSocket::IPv6Protocol) {
    return QHostAddress(ipv4);
  }
  return address;
}

QString addressText(const QHostAddress &address)
{
  return plainAddress(address).toString();
}

bool sameAddress(QHostAddress a, QHostAddress b)
{
  a = plainAddress(a);
  b = plainAddress(b);
  a.setScopeId(QString());
  b.setScopeId(QString());
  return a == b;
}

bool inAnySubnet(const QHostAddress &address, const std::array<const char *, 4> &subnets)
{
  for (const char *subnet : subnets) {
    if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(subnet)))) {
      return true;
    }
  }
  return false;
}

bool isUpAndNotPointToPoint(const QNetworkInterface &interface)
{
  const auto flags = interface.flags();
  return flags.testFlag(QNetworkInterface::IsUp) && !flags.testFlag(QNetworkInterface::IsPointToPoint);
}

// Ethernet or Wi-Fi as the system reports the link's hardware type. On Linux that is the ARP
// hardware type: every Ethernet-framed link (a physical port, a bridge, a veth) counts as
// Ethernet, an 802.11 one as Wi-Fi; loopback, tunnels and PPP never do.
bool isEthernetOrWifi(const QNetworkInterface &interface)
{
  return isUpAndNotPointToPoint(interface) && !interface.flags().testFlag(QNetworkInterface::IsLoopBack) &&
         (interface.type() == QNetworkInterface::Ethernet || interface.type() == QNetworkInterface::Wifi);
}

// The address entries of the interfaces that pass the test, in the order the system lists them.
QList<QNetworkAddressEntry> addressEntries(bool (*interfaceTest)(const QNetworkInterface &))
{
  QList<QNetworkAddressEntry> entries;
  const auto interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface &interface : interfaces) {
    if (interfaceTest(interface)) {
      entries.append(interface.addressEntries());
    }
  }
  return entries;
}

// Whether the address lies in the subnet of the entry, whose prefix is at least 1 (never in one
// of the other family).
bool inSubnetOf(const QHostAddress &address, const QNetworkAddressEntry &entry)
{
  return entry.prefixLength() >= 1 && entry.ip().protocol() == address.protocol() &&
         address.isInSubnet(entry.ip(), entry.prefixLength());
}

bool onLocalLink(const QHostAddress &address)
{
  const auto entries = addressEntries(isUpAndNotPointToPoint);
  return std::any_of(entries.cbegin(), entries.cend(),
                     [&address](const QNetworkAddressEntry &entry) { return inSubnetOf(address, entry); });
}

// Whether the peer has closed its end (or the connection has failed) although the socket has not
// reported it yet: the system holds the end of the stream and nothing before it.
bool peerHasClosed(const QSslSocket &socket)
{
  if (socket.state() != QAbstractSocket::ConnectedState) {
    return true;
  }
  const auto descriptor = static_cast<int>(socket.socketDescriptor());
  if (descriptor < 0) {
    return true;
  }
  char byte = 0;
  const ssize_t peeked = ::recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Accepted by the listener and not trusted, with no certificate seen yet.
bool isUnproven(const Connection &connection)
{
  return connection.incoming && !connection.trusted && connection.fingerprint.isEmpty();
}

// Accepted by the listener, its certificate passed the checks, and not trusted: a pairing request
// that waits for the person. (A request this end made itself is the person's own doing.)
bool isWaitingRequest(const Connection &connection)
{
  return connection.incoming && !connection.trusted && !connection.fingerprint.isEmpty();
}

// Of two connections between the same two ends, whether both ends keep the newcomer rather than
// the one that is ready. Dialled in opposite directions, both keep the one dialled by the end
// with the lower fingerprint, which each end finds the same way from the same two fingerprints.
// Dialled the same way (a peer that connects again), or with no order between the ends, the one
// that is ready stays.
bool keepsNewcomer(const Connection &newcomer, const Connection &ready)
{
  if (newcomer.incoming == ready.incoming || newcomer.localFingerprint == newcomer.fingerprint) {
    return false;
  }
  const bool dialledHere = !newcomer.incoming;
  return newcomer.localFingerprint < newcomer.fingerprint ? dialledHere : !dialledHere;
}

bool isToleratedError(QSslError::SslError error)
{
  switch (error) {
  case QSslError::SelfSignedCertificate:
  case QSslError::SelfSignedCertificateInChain:
  case QSslError::HostNameMismatch:
  case QSslError::CertificateUntrusted:
    return true;
  default:
    return false;
  }
}

} // namespace

AudioControlService::AudioControlService(QObject *parent) : QObject(parent) {}

AudioControlService::~AudioControlService()
{
  close();
}

bool AudioControlService::isAllowedPeer(const QHostAddress &address)
{
  const QHostAddress peer = plainAddress(address);
  if (peer.isNull() || peer.isLoopback() || peer.isMulticast()) {
    return false;
  }
  if (peer.protocol() == QAbstractSocket::IPv4Protocol) {
    return inAnySubnet(peer, {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16"});
  }
  if (peer.protocol() == QAbstractSocket::IPv6Protocol) {
    return peer.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("fc00::/7"))) ||
           peer.isInSubnet(QHostAddress::parseSubnet(QStringLiteral("fe80::/10"))) || onLocalLink(peer);
  }
  return false;
}

bool AudioControlService::isLocalInterfaceAddress(const QHostAddress &address)
{
  const auto entries = addressEntries(isEthernetOrWifi);
  return std::any_of(entries.cbegin(), entries.cend(), [&address](const QNetworkAddressEntry &entry) {
    return sameAddress(entry.ip(), address);
  });
}

QStringList AudioControlService::trustedPeers()
{
  return Settings::value(kTrustedPeersKey).toStringList();
}

void AudioControlService::storeTrusted(const QStringList &trusted)
{
  Settings::setValue(kTrustedPeersKey, trusted.isEmpty() ? QVariant() : QVariant(trusted));
  // A plain save: the trusted list means nothing to the core, which must not be restarted.
  Settings::save(false);
}

void AudioControlService::setPendingTimeout(std::chrono::milliseconds timeout)
{
  m_pendingTimeout = timeout;
}

void AudioControlService::setHandshakeTimeout(std::chrono::milliseconds timeout)
{
  m_handshakeTimeout = timeout;
}

bool AudioControlService::loadIdentity(const QString &path)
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

QString AudioControlService::listen(const QString &certificatePath)
{
  if (m_listener && m_listener->isListening()) {
    return {};
  }
  if (!loadIdentity(certificatePath)) {
    return QStringLiteral("certificateUnavailable");
  }
  auto *listener = new Listener(this, [this](qintptr descriptor) { incoming(descriptor); });
  if (!listener->listen(QHostAddress::Any, kPort)) {
    listener->deleteLater();
    return QStringLiteral("listenFailed");
  }
  m_listener = listener;
  return {};
}

int AudioControlService::countedConnections() const
{
  return static_cast<int>(std::count_if(m_connections.cbegin(), m_connections.cend(),
                                        [](const auto &entry) { return !isWaitingRequest(*entry.second); }));
}

int AudioControlService::turnedAwayRequests() const
{
  return m_turnedAway;
}

bool AudioControlService::makeRoomForIncoming()
{
  // Unproven: accepted by the listener and still in its handshake. Opening connections costs
  // nothing: without a cap a few hosts could hold every slot, and a cap that turned newcomers
  // away would let them keep a trusted peer out for as long as they liked. So unproven
  // connections give way to the newcomer; trusted and outgoing connections never do, and neither
  // do pairing requests, which have proved a certificate and wait for a person: they are bounded
  // on their own.
  std::vector<const Connection *> unproven;
  for (const auto &[id, connection] : m_connections) {
    if (isUnproven(*connection)) {
      unproven.push_back(connection.get());
    }
  }
  // Those that have got nowhere go first, so that a flood of them cannot cut a peer whose
  // handshake is under way over a slow link; then the oldest.
  std::sort(unproven.begin(), unproven.end(), [](const Connection *a, const Connection *b) {
    return std::tie(a->answered, a->order) < std::tie(b->answered, b->order);
  });
  QStringList giveWay;
  auto kept = static_cast<qsizetype>(unproven.size());
  int counted = countedConnections();
  for (const Connection *connection : unproven) {
    if (kept < kMaxUnprovenIncoming && counted < kMaxConnections) {
      break;
    }
    giveWay.append(connection->id);
    --kept;
    --counted;
  }
  for (const QString &id : std::as_const(giveWay)) {
    abortConnection(id);
  }
  return countedConnections() < kMaxConnections;
}

bool AudioControlService::turnedAway(const QString &id)
{
  const Connection *connection = find(id);
  if (connection == nullptr || !isWaitingRequest(*connection)) {
    return false;
  }
  const auto waiting = std::count_if(m_connections.cbegin(), m_connections.cend(),
                                     [](const auto &entry) { return isWaitingRequest(*entry.second); });
  // The requests that wait keep their place: a flood of requests must not push out one that a
  // person may be reading.
  if (waiting <= kMaxWaitingRequests) {
    return false;
  }
  ++m_turnedAway;
  abortConnection(id);
  return true;
}

void AudioControlService::incoming(qintptr descriptor)
{
  auto *socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
    delete socket;
    ::close(static_cast<int>(descriptor));
    return;
  }
  // A handler of the changed() that a cut connection emits may have closed the service.
  if (!isAllowedPeer(socket->peerAddress()) || !isLocalInterfaceAddress(socket->localAddress()) ||
      !makeRoomForIncoming() || !m_listener) {
    socket->abort();
    delete socket;
    return;
  }
  attach(socket, true);
}

QString AudioControlService::connectPeer(const QString &host, quint16 port, const QString &certificatePath)
{
  QHostAddress address;
  if (!address.setAddress(host)) {
    address = QHostAddress();
  }
  if (port == 0 || !isAllowedPeer(address)) {
    return QStringLiteral("invalidAddress");
  }
  if (countedConnections() >= kMaxConnections) {
    return QStringLiteral("peerLimit");
  }
  if (!loadIdentity(certificatePath)) {
    return QStringLiteral("certificateUnavailable");
  }
  // The last Ethernet or Wi-Fi address whose subnet holds the peer.
  QHostAddress local;
  const auto entries = addressEntries(isEthernetOrWifi);
  for (const QNetworkAddressEntry &entry : entries) {
    if (inSubnetOf(address, entry)) {
      local = entry.ip();
    }
  }
  if (local.isNull()) {
    return QStringLiteral("invalidAddress");
  }
  auto *socket = new QSslSocket(this);
  if (!socket->bind(local, 0)) {
    delete socket;
    return QStringLiteral("invalidAddress");
  }
  attach(socket, false);
  socket->connectToHostEncrypted(address.toString(), port, QIODevice::ReadWrite,
                                 QAbstractSocket::AnyIPProtocol);
  return {};
}

void AudioControlService::attach(QSslSocket *socket, bool incoming)
{
  auto connection = std::make_unique<Connection>();
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  connection->id = id;
  connection->socket = socket;
  connection->incoming = incoming;
  connection->order = ++m_attached;
  connection->localFingerprint = peerFingerprint(m_certificate);
  m_connections.emplace(id, std::move(connection));

  socket->setLocalCertificate(m_certificate);
  socket->setPrivateKey(m_key);
  socket->setProtocol(QSsl::TlsV1_2OrLater);
  socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
  socket->setPauseMode(QAbstractSocket::PauseOnSslErrors);
  socket->setReadBufferSize(kReadBufferBytes);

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
    const Connection *connection = find(id);
    if (connection != nullptr && !(connection->trusted && connection->ready)) {
      abortConnection(id);
    }
  });

  if (incoming) {
    // Handshake bytes go out once the peer's whole first message has arrived.
    connect(
        socket, &QSslSocket::encryptedBytesWritten, this,
        [this, id] {
          if (Connection *connection = find(id)) {
            connection->answered = true;
          }
        },
        Qt::SingleShotConnection);
    // A peer that means to pair shows its certificate within milliseconds; one that has not after
    // a few seconds only holds a slot.
    QTimer::singleShot(m_handshakeTimeout, Qt::CoarseTimer, socket, [this, id] {
      const Connection *connection = find(id);
      if (connection != nullptr && connection->fingerprint.isEmpty()) {
        abortConnection(id);
      }
    });
    socket->startServerEncryption();
  }
}

AudioControlService::Connection *AudioControlService::judgePeer(const QString &id,
                                                                QSslCertificate &certificate)
{
  Connection *connection = find(id);
  if (connection == nullptr) {
    return nullptr;
  }
  certificate = connection->socket->peerCertificate();
  if (!isAcceptablePeerCertificate(certificate, QDateTime::currentDateTimeUtc())) {
    abortConnection(id);
    return nullptr;
  }
  return connection;
}

void AudioControlService::checkCertificate(const QString &id, const QList<QSslError> &errors)
{
  // Judged first and whatever the errors say: a certificate that fails the judgment could
  // otherwise pair as long as the TLS layer reported only tolerated errors for it.
  QSslCertificate certificate;
  Connection *connection = judgePeer(id, certificate);
  if (connection == nullptr) {
    return;
  }
  for (const QSslError &error : errors) {
    if (!isToleratedError(error.error())) {
      abortConnection(id);
      return;
    }
  }
  connection->fingerprint = peerFingerprint(certificate);
  connection->trusted = trustedPeers().contains(connection->fingerprint);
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
  QSslCertificate certificate;
  Connection *connection = judgePeer(id, certificate);
  if (connection == nullptr) {
    return;
  }
  connection->fingerprint = peerFingerprint(certificate);
  if (!connection->trusted) {
    if (!trustedPeers().contains(connection->fingerprint)) {
      if (turnedAway(id)) {
        return;
      }
      emit changed();
      return;
    }
    connection->trusted = true;
  }
  writeHello(*connection);
  // What the peer wrote while this end waited for the user (TLS 1.3 lets it write once its own
  // side of the handshake is done) may already sit in the buffer, with no further arrival to
  // announce it.
  receive(id);
}

void AudioControlService::writeHello(Connection &connection)
{
  connection.socket->write(controlline::lineOf(controlline::hello(QSysInfo::machineHostName())));
}

void AudioControlService::receive(const QString &id)
{
  Connection *connection = find(id);
  if (connection == nullptr) {
    return;
  }
  connection->buffer.append(connection->socket->readAll());
  if (connection->trusted) {
    while (const std::optional<QByteArray> line = connection->buffer.takeLine()) {
      const std::optional<QJsonObject> object = controlline::readObject(*line);
      if (!object) {
        abortConnection(id);
        return;
      }
      if (connection->ready) {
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
        connection->ready = true;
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
  Connection *connection = find(connectionId);
  // Only pairing requests are answered: a trusted connection is no request (a second accept
  // would send a second hello).
  if (connection == nullptr || connection->trusted) {
    return;
  }
  if (!accept) {
    abortConnection(connectionId);
    return;
  }
  if (connection->fingerprint.isEmpty()) {
    return;
  }
  // A peer that has closed while the person decided may not have been seen to go yet: it must
  // not join the trusted list.
  if (peerHasClosed(*connection->socket)) {
    abortConnection(connectionId);
    return;
  }
  QStringList trusted = trustedPeers();
  if (!trusted.contains(connection->fingerprint)) {
    trusted.append(connection->fingerprint);
    storeTrusted(trusted);
  }
  connection->trusted = true;
  // Still in its handshake, the encrypted step writes the hello once it is complete.
  if (connection->socket->isEncrypted()) {
    writeHello(*connection);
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
  while (const Connection *connection = find(id)) {
    const Connection *ready = findReady(connection->fingerprint);
    if (ready == nullptr) {
      return true;
    }
    if (!keepsNewcomer(*connection, *ready)) {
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
  QStringList trusted = trustedPeers();
  const bool wasTrusted = trusted.removeAll(fingerprint) > 0;
  if (wasTrusted) {
    storeTrusted(trusted);
  }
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
  Connection *connection = findReady(peerId);
  if (connection == nullptr || connection->socket->bytesToWrite() >= kMaxQueuedBytes) {
    return false;
  }
  return connection->socket->write(line) == line.size();
}

QList<QVariant> AudioControlService::peers() const
{
  QList<QVariant> list;
  for (const auto &[id, connection] : m_connections) {
    if (!connection->ready) {
      continue;
    }
    list.append(QVariantMap{{QStringLiteral("id"), connection->peerId},
                            {QStringLiteral("name"), connection->name},
                            {QStringLiteral("host"), addressText(connection->socket->peerAddress())},
                            {QStringLiteral("localAddress"), addressText(connection->socket->localAddress())},
                            {QStringLiteral("fingerprint"), connection->fingerprint},
                            {QStringLiteral("status"), QStringLiteral("connected")}});
  }
  return list;
}

QList<QVariant> AudioControlService::pending() const
{
  QList<QVariant> list;
  for (const auto &[id, connection] : m_connections) {
    if (connection->trusted || connection->fingerprint.isEmpty()) {
      continue;
    }
    list.append(QVariantMap{{QStringLiteral("id"), id},
                            {QStringLiteral("kind"), QStringLiteral("pair")},
                            {QStringLiteral("host"), addressText(connection->socket->peerAddress())},
                            {QStringLiteral("fingerprint"), connection->fingerprint}});
  }
  return list;
}

void AudioControlService::close()
{
  const bool countReset = std::exchange(m_turnedAway, 0) != 0;
  if (m_listener) {
    m_listener->close();
    m_listener->deleteLater();
    m_listener = nullptr;
  }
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
  const Connection *connection = find(id);
  if (connection == nullptr) {
    return;
  }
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
  const std::unique_ptr<Connection> connection = std::move(it->second);
  m_connections.erase(it);
  connection->socket->disconnect(this);
  connection->socket->deleteLater();
  if (!connection->peerId.isEmpty()) {
    emit disconnected(connection->peerId);
  }
  emit changed();
}

AudioControlService::Connection *AudioControlService::find(const QString &id) const
{
  const auto it = m_connections.find(id);
  return it == m_connections.end() ? nullptr : it->second.get();
}

AudioControlService::Connection *AudioControlService::findReady(const QString &peerId) const
{
  for (const auto &[id, connection] : m_connections) {
    if (connection->ready && connection->peerId == peerId) {
      return connection.get();
    }
  }
  return nullptr;
}

} // namespace brimlock::audio
