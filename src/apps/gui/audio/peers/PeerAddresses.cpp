#include "gui/audio/peers/PeerAddresses.h"

#include <QNetworkInterface>

#include <algorithm>
#include <array>

namespace brimlock::audio {

namespace {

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

} // namespace

bool PeerAddresses::isAllowedPeer(const QHostAddress &address)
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

bool PeerAddresses::isLocalInterfaceAddress(const QHostAddress &address)
{
  const auto entries = addressEntries(isEthernetOrWifi);
  return std::any_of(entries.cbegin(), entries.cend(), [&address](const QNetworkAddressEntry &entry) {
    return sameAddress(entry.ip(), address);
  });
}

QHostAddress PeerAddresses::localAddressFor(const QHostAddress &peer)
{
  QHostAddress local;
  const auto entries = addressEntries(isEthernetOrWifi);
  for (const QNetworkAddressEntry &entry : entries) {
    if (inSubnetOf(peer, entry)) {
      local = entry.ip();
    }
  }
  return local;
}

QString PeerAddresses::text(const QHostAddress &address)
{
  return plainAddress(address).toString();
}

} // namespace brimlock::audio
