#include "gui/audio/peers/AudioDiscovery.h"

#include "gui/audio/peers/MdnsWire.h"
#include "gui/base/PeerText.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMap>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace brimlock::audio {

namespace {

constexpr int kMaxSockets = 8;
constexpr int kMaxPeers = 64;
constexpr int kTickMs = 100;
constexpr int kDatagramsPerTick = 8;
constexpr std::uint32_t kQueryEvery = 50;
constexpr std::uint32_t kAnnounceEvery = 200;
constexpr std::int64_t kAnnouncementGapMs = 1000;
constexpr std::size_t kReceiveBufferSize = 4096;
constexpr std::size_t kSendBufferSize = 2048;

const QHostAddress kGroup4(QStringLiteral("224.0.0.251"));
const QHostAddress kGroup6(QStringLiteral("ff02::fb"));

struct DiscoverySocket
{
  int descriptor = -1;
  QHostAddress interfaceAddress;
  int prefixLength = 0;
  int interfaceIndex = 0;
  // The last announcement, answer or goodbye sent on this socket.
  std::int64_t lastAnnouncement = -1000;
};

struct DiscoveryPeer
{
  QVariantMap hint;
  std::int64_t expiry = 0;
};

bool isLocalNetworkAddress(const QHostAddress &address)
{
  if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    static const std::pair<QHostAddress, int> ranges[] = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16"))};
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [&](const auto &range) { return address.isInSubnet(range); });
  }
  return address.protocol() == QAbstractSocket::IPv6Protocol &&
         (address.isLinkLocal() || address.isUniqueLocalUnicast());
}

bool usableInterface(const QNetworkInterface &interface)
{
  const auto flags = interface.flags();
  if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
      !flags.testFlag(QNetworkInterface::CanMulticast) || flags.testFlag(QNetworkInterface::IsLoopBack) ||
      flags.testFlag(QNetworkInterface::IsPointToPoint)) {
    return false;
  }
  if (interface.type() != QNetworkInterface::Ethernet && interface.type() != QNetworkInterface::Wifi) {
    return false;
  }
  const QString name = interface.name().toLower();
  for (const char *prefix : {"bridge", "vmnet", "vbox", "utun", "tun", "tap", "tailscale"}) {
    if (name.startsWith(QLatin1String(prefix))) {
      return false;
    }
  }
  return true;
}

template <typename T> bool setOption(int descriptor, int level, int name, T value)
{
  return ::setsockopt(descriptor, level, name, &value, sizeof value) == 0;
}

// Options set one after the other as listed; a join, a bind or asking for the arrival interface
// failing costs the socket. -1 when the socket cannot be used.
int openSocket4(const QHostAddress &address)
{
  const int descriptor = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (descriptor < 0) {
    return -1;
  }
  setOption(descriptor, SOL_SOCKET, SO_REUSEADDR, 1);
  setOption(descriptor, SOL_SOCKET, SO_REUSEPORT, 1);
  setOption<unsigned char>(descriptor, IPPROTO_IP, IP_MULTICAST_TTL, 1);
  setOption<unsigned char>(descriptor, IPPROTO_IP, IP_MULTICAST_LOOP, 1);
  in_addr local{};
  local.s_addr = htonl(address.toIPv4Address());
  ip_mreq membership{};
  membership.imr_multiaddr.s_addr = htonl(kGroup4.toIPv4Address());
  membership.imr_interface = local;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(mdns::kPort);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!setOption(descriptor, IPPROTO_IP, IP_ADD_MEMBERSHIP, membership)) {
    ::close(descriptor);
    return -1;
  }
  setOption(descriptor, IPPROTO_IP, IP_MULTICAST_IF, local);
  // The socket is bound to every address, so every datagram must say where it arrived.
  if (!setOption(descriptor, IPPROTO_IP, IP_PKTINFO, 1) ||
      ::bind(descriptor, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
    ::close(descriptor);
    return -1;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
  setOption<unsigned char>(descriptor, IPPROTO_IP, IP_MULTICAST_TTL, 255);
  return descriptor;
}

int openSocket6(int interfaceIndex)
{
  const int descriptor = ::socket(AF_INET6, SOCK_DGRAM, 0);
  if (descriptor < 0) {
    return -1;
  }
  setOption(descriptor, SOL_SOCKET, SO_REUSEADDR, 1);
  setOption(descriptor, SOL_SOCKET, SO_REUSEPORT, 1);
  setOption(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, 1);
  setOption<unsigned>(descriptor, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1);
  setOption(descriptor, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, 255);
  setOption<unsigned>(descriptor, IPPROTO_IPV6, IPV6_MULTICAST_IF, static_cast<unsigned>(interfaceIndex));
  ipv6_mreq membership{};
  const Q_IPV6ADDR group = kGroup6.toIPv6Address();
  std::memcpy(&membership.ipv6mr_multiaddr, &group, sizeof group);
  membership.ipv6mr_interface = static_cast<unsigned>(interfaceIndex);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_port = htons(mdns::kPort);
  any.sin6_addr = in6addr_any;
  if (!setOption(descriptor, IPPROTO_IPV6, IPV6_JOIN_GROUP, membership) ||
      !setOption(descriptor, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1) ||
      ::bind(descriptor, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
    ::close(descriptor);
    return -1;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
  return descriptor;
}

} // namespace

struct AudioDiscovery::Impl
{
  Impl(AudioDiscovery &owner, Clock clock) : owner(owner), clock(std::move(clock))
  {
    QObject::connect(&timer, &QTimer::timeout, &owner, [this] { tick(); });
    timer.setInterval(kTickMs);
    label = instanceLabelFor(QSysInfo::machineHostName(), QUuid::createUuid().toString(QUuid::Id128));
    labelBytes = label.toStdString();
    instanceName = labelBytes + "." + std::string(mdns::kServiceType);
    hostName = labelBytes + ".local.";
  }

  void openSockets();
  void tick();
  void receive(DiscoverySocket &socket);
  void handleMessage(DiscoverySocket &socket, mdns::Message message, const QHostAddress &sender);
  void handleRecord(mdns::Message message, const mdns::Entry &entry, const std::string &name,
                    const QHostAddress &sender);
  void announce(DiscoverySocket &socket, bool goodbye);
  void sendQuery(const DiscoverySocket &socket);
  void send(const DiscoverySocket &socket, std::size_t length);
  void expire();

  AudioDiscovery &owner;
  Clock clock;
  QTimer timer;
  QString label;
  std::string labelBytes;
  std::string instanceName;
  std::string hostName;
  std::uint16_t port = 0;
  std::uint32_t ticks = 0;
  std::vector<DiscoverySocket> sockets;
  QMap<QString, DiscoveryPeer> peers;
  std::array<std::uint8_t, kReceiveBufferSize> received{};
  std::array<std::uint8_t, kSendBufferSize> sending{};
};

void AudioDiscovery::Impl::openSockets()
{
  for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
    if (!usableInterface(interface)) {
      continue;
    }
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
      if (sockets.size() >= kMaxSockets) {
        return;
      }
      QHostAddress address = entry.ip();
      address.setScopeId({});
      if (entry.prefixLength() < 0 || !isLocalNetworkAddress(address)) {
        continue;
      }
      const int descriptor = address.protocol() == QAbstractSocket::IPv4Protocol
                                 ? openSocket4(address)
                                 : openSocket6(interface.index());
      if (descriptor >= 0) {
        sockets.push_back({descriptor, address, entry.prefixLength(), interface.index(), -1000});
      }
    }
  }
}

void AudioDiscovery::Impl::tick()
{
  for (DiscoverySocket &socket : sockets) {
    receive(socket);
    if (ticks % kQueryEvery == 0) {
      sendQuery(socket);
      if (ticks % kAnnounceEvery == 0) {
        announce(socket, false);
      }
    }
  }
  ++ticks;
  expire();
}

void AudioDiscovery::Impl::receive(DiscoverySocket &socket)
{
  for (int datagram = 0; datagram < kDatagramsPerTick; ++datagram) {
    const ssize_t peeked =
        ::recv(socket.descriptor, received.data(), received.size(), MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0) {
      return;
    }
    // Shorter than a header, an empty datagram included: taken off the queue so that it cannot
    // stop the reading of what follows it.
    if (peeked < static_cast<ssize_t>(mdns::kHeaderSize)) {
      ::recv(socket.descriptor, received.data(), received.size(), MSG_DONTWAIT);
      continue;
    }
    sockaddr_storage source{};
    iovec buffer{received.data(), received.size()};
    alignas(cmsghdr) std::array<char, 256> control{};
    msghdr header{};
    header.msg_name = &source;
    header.msg_namelen = sizeof source;
    header.msg_iov = &buffer;
    header.msg_iovlen = 1;
    header.msg_control = control.data();
    header.msg_controllen = control.size();
    const ssize_t length = ::recvmsg(socket.descriptor, &header, MSG_DONTWAIT);
    if (length <= 0) {
      continue;
    }
    // A socket bound to every address also receives the group's datagrams from the other
    // interfaces: only what arrived on its own interface is its to read, and a link-local sender's
    // scope is that interface.
    int arrival = -1;
    for (cmsghdr *item = CMSG_FIRSTHDR(&header); item != nullptr; item = CMSG_NXTHDR(&header, item)) {
      if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(item), sizeof info);
        arrival = info.ipi_ifindex;
      } else if (item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == IPV6_PKTINFO) {
        in6_pktinfo info;
        std::memcpy(&info, CMSG_DATA(item), sizeof info);
        arrival = static_cast<int>(info.ipi6_ifindex);
      }
    }
    if (arrival != socket.interfaceIndex) {
      continue;
    }
    QHostAddress sender(reinterpret_cast<const sockaddr *>(&source));
    if (sender.protocol() != socket.interfaceAddress.protocol()) {
      continue;
    }
    if (sender.protocol() == QAbstractSocket::IPv6Protocol) {
      sender.setScopeId(sender.isLinkLocal() ? QString::number(arrival) : QString());
    }
    handleMessage(socket, {received.data(), static_cast<std::size_t>(length)}, sender);
  }
}

void AudioDiscovery::Impl::handleMessage(DiscoverySocket &socket, mdns::Message message,
                                         const QHostAddress &sender)
{
  if (!acceptsSender(sender, socket.interfaceAddress, socket.prefixLength)) {
    return;
  }
  bool answer = false;
  mdns::readMessage(message, [&](const mdns::Entry &entry) {
    if (entry.namePosition >= message.size() || entry.dataPosition + entry.dataLength > message.size()) {
      return;
    }
    const std::string name = mdns::decodeName(message, entry.namePosition);
    if (!entry.question) {
      handleRecord(message, entry, name, sender);
      return;
    }
    // Browsers ask for the service's instances; resolvers then ask for the instance's SRV and TXT
    // records and the host's address. One response holds all of them.
    const auto asked = [&](std::initializer_list<std::uint16_t> types) {
      return std::find(types.begin(), types.end(), entry.type) != types.end();
    };
    answer = answer || (name == mdns::kServiceType && asked({mdns::kTypePtr, mdns::kTypeAny})) ||
             (name == instanceName && asked({mdns::kTypeSrv, mdns::kTypeTxt, mdns::kTypeAny})) ||
             (name == hostName && asked({mdns::kTypeA, mdns::kTypeAaaa, mdns::kTypeAny}));
  });
  if (answer) {
    announce(socket, false);
  }
}

void AudioDiscovery::Impl::handleRecord(mdns::Message message, const mdns::Entry &entry,
                                        const std::string &name, const QHostAddress &sender)
{
  const std::string suffix = "." + std::string(mdns::kServiceType);
  if (entry.type != mdns::kTypeSrv || name == instanceName || !name.ends_with(suffix) ||
      entry.dataLength < 8) {
    return;
  }
  const std::uint16_t srvPort =
      static_cast<std::uint16_t>(message[entry.dataPosition + 4] << 8 | message[entry.dataPosition + 5]);
  if (srvPort == 0 || mdns::decodeName(message, entry.dataPosition + 6).empty()) {
    return;
  }
  const QString host = sender.toString();
  const QString key = host + QLatin1Char(':') + QString::number(srvPort);
  if (entry.ttl == 0) {
    if (peers.remove(key) > 0) {
      emit owner.changed();
    }
    return;
  }
  const auto existing = peers.find(key);
  if (existing == peers.end() && peers.size() >= kMaxPeers) {
    return;
  }
  const QString peerName =
      gui::plainPeerText(QString::fromUtf8(name.data(), qsizetype(name.size() - suffix.size())));
  const QVariantMap hint{{QStringLiteral("name"), peerName},
                         {QStringLiteral("host"), host},
                         {QStringLiteral("port"), int(srvPort)},
                         {QStringLiteral("untrusted"), true}};
  const bool isChange = existing == peers.end() || existing->hint != hint;
  const std::int64_t expiry = clock() + std::int64_t{std::min<std::uint32_t>(entry.ttl, mdns::kTtl)} * 1000;
  peers.insert(key, {hint, expiry});
  if (isChange) {
    emit owner.changed();
  }
}

void AudioDiscovery::Impl::announce(DiscoverySocket &socket, bool goodbye)
{
  if (port == 0) {
    return;
  }
  const std::int64_t now = clock();
  if (!goodbye && now - socket.lastAnnouncement < kAnnouncementGapMs) {
    return;
  }
  socket.lastAnnouncement = now;
  std::array<std::uint8_t, 16> address{};
  std::size_t addressSize = 4;
  if (socket.interfaceAddress.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 ip = socket.interfaceAddress.toIPv4Address();
    address = {std::uint8_t(ip >> 24), std::uint8_t(ip >> 16), std::uint8_t(ip >> 8), std::uint8_t(ip)};
  } else {
    const Q_IPV6ADDR ip = socket.interfaceAddress.toIPv6Address();
    std::memcpy(address.data(), &ip, 16);
    addressSize = 16;
  }
  const mdns::OwnRecords own{labelBytes, port, goodbye ? 0 : mdns::kTtl, {address.data(), addressSize}};
  send(socket, mdns::writeResponse(sending, own));
}

void AudioDiscovery::Impl::sendQuery(const DiscoverySocket &socket)
{
  send(socket, mdns::writeQuery(sending));
}

// To the group of the socket's family; a failed send waits for the next timed one.
void AudioDiscovery::Impl::send(const DiscoverySocket &socket, std::size_t length)
{
  if (length == 0) {
    return;
  }
  if (socket.interfaceAddress.protocol() == QAbstractSocket::IPv4Protocol) {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(mdns::kPort);
    group.sin_addr.s_addr = htonl(kGroup4.toIPv4Address());
    ::sendto(socket.descriptor, sending.data(), length, 0, reinterpret_cast<sockaddr *>(&group),
             sizeof group);
  } else {
    sockaddr_in6 group{};
    group.sin6_family = AF_INET6;
    group.sin6_port = htons(mdns::kPort);
    const Q_IPV6ADDR address = kGroup6.toIPv6Address();
    std::memcpy(&group.sin6_addr, &address, sizeof address);
    group.sin6_scope_id = static_cast<std::uint32_t>(socket.interfaceIndex);
    ::sendto(socket.descriptor, sending.data(), length, 0, reinterpret_cast<sockaddr *>(&group),
             sizeof group);
  }
}

void AudioDiscovery::Impl::expire()
{
  const std::int64_t now = clock();
  bool removed = false;
  for (auto peer = peers.begin(); peer != peers.end();) {
    if (peer->expiry <= now) {
      peer = peers.erase(peer);
      removed = true;
    } else {
      ++peer;
    }
  }
  if (removed) {
    emit owner.changed();
  }
}

AudioDiscovery::AudioDiscovery(QObject *parent)
    : AudioDiscovery([elapsed =
                          [] {
                            QElapsedTimer timer;
                            timer.start();
                            return timer;
                          }()] { return std::int64_t{elapsed.elapsed()}; },
                     parent)
{
}

AudioDiscovery::AudioDiscovery(Clock clock, QObject *parent)
    : IAudioDiscovery(parent), m_impl(std::make_unique<Impl>(*this, std::move(clock)))
{
}

AudioDiscovery::~AudioDiscovery()
{
  const QSignalBlocker blocker(this);
  stop();
}

void AudioDiscovery::start(std::uint16_t port)
{
  stop();
  m_impl->port = port;
  m_impl->openSockets();
  m_impl->ticks = 0;
  m_impl->tick();
  m_impl->timer.start();
}

void AudioDiscovery::stop()
{
  m_impl->timer.stop();
  for (DiscoverySocket &socket : m_impl->sockets) {
    m_impl->announce(socket, true);
    ::close(socket.descriptor);
  }
  m_impl->sockets.clear();
  m_impl->peers.clear();
  emit changed();
}

bool AudioDiscovery::available() const
{
  return true;
}

QVariantList AudioDiscovery::stateHints() const
{
  QVariantList hints;
  for (const DiscoveryPeer &peer : m_impl->peers) {
    hints.append(peer.hint);
  }
  return hints;
}

QString AudioDiscovery::instanceLabel() const
{
  return m_impl->label;
}

QString AudioDiscovery::instanceName() const
{
  return QString::fromStdString(m_impl->instanceName);
}

int AudioDiscovery::socketCount() const
{
  return static_cast<int>(m_impl->sockets.size());
}

QString AudioDiscovery::instanceLabelFor(const QString &hostName, const QString &randomHex)
{
  static const QRegularExpression outside(QStringLiteral("[^a-z0-9-]"));
  QString base = hostName.toLower().replace(outside, QStringLiteral("-")).left(32);
  if (base.isEmpty()) {
    base = QStringLiteral("tolvane");
  }
  return base + QLatin1Char('-') + randomHex.left(8);
}

bool AudioDiscovery::acceptsSender(const QHostAddress &sender, const QHostAddress &interfaceAddress,
                                   int prefixLength)
{
  QHostAddress unscoped = sender;
  unscoped.setScopeId({});
  return isLocalNetworkAddress(unscoped) && unscoped.isInSubnet(interfaceAddress, prefixLength);
}

} // namespace brimlock::audio
