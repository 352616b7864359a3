#include "gui/base/NetworkMonitor.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <array>

namespace brimlock::gui {

namespace {

bool isIpv6(const QHostAddress &address)
{
  return address.protocol() == QAbstractSocket::IPv6Protocol;
}

// Private addresses first, then link-local ones, then by the given order of the rest.
template <typename Less> auto realOrder(Less less)
{
  return [less](const QHostAddress &a, const QHostAddress &b) {
    const bool privateA = NetworkMonitor::isPrivateUse(a);
    if (privateA != NetworkMonitor::isPrivateUse(b)) {
      return privateA;
    }
    if (a.isLinkLocal() != b.isLinkLocal()) {
      return a.isLinkLocal();
    }
    return less(a, b);
  };
}

bool lessIpv4(const QHostAddress &a, const QHostAddress &b)
{
  return a.toIPv4Address() < b.toIPv4Address();
}

bool lessText(const QHostAddress &a, const QHostAddress &b)
{
  return a.toString() < b.toString();
}

bool isVirtual(const NetworkMonitor::Interface &interface)
{
  return NetworkMonitor::isVirtualInterface(interface.name) ||
         interface.flags.testFlag(QNetworkInterface::IsPointToPoint) ||
         interface.type == QNetworkInterface::Virtual;
}

} // namespace

NetworkMonitor::NetworkMonitor(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
  connect(m_timer, &QTimer::timeout, this, &NetworkMonitor::updateNetworkState);
}

QStringList NetworkMonitor::validAddresses()
{
  QList<Interface> interfaces;
  for (const QNetworkInterface &network : QNetworkInterface::allInterfaces()) {
    Interface interface {
      network.humanReadableName(), network.flags(), network.type(), {}
    };
    for (const QNetworkAddressEntry &entry : network.addressEntries()) {
      interface.addresses.append(entry.ip());
    }
    interfaces.append(interface);
  }
  return orderedAddresses(interfaces);
}

QStringList NetworkMonitor::orderedAddresses(const QList<Interface> &interfaces)
{
  enum Bucket { RealIpv4, VirtualIpv4, RealIpv6, VirtualIpv6 };
  std::array<QList<QHostAddress>, 4> buckets;
  QSet<QHostAddress> taken;

  for (const Interface &interface : interfaces) {
    const auto flags = interface.flags;
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
        flags.testFlag(QNetworkInterface::IsLoopBack)) {
      continue;
    }
    const bool virtualInterface = isVirtual(interface);
    const bool routable =
        std::any_of(interface.addresses.cbegin(), interface.addresses.cend(),
                    [](const QHostAddress &ip) { return !ip.isLoopback() && !ip.isLinkLocal(); });
    const bool skipLinkLocal = routable || virtualInterface;
    for (const QHostAddress &ip : interface.addresses) {
      if (ip.isLoopback() || (skipLinkLocal && ip.isLinkLocal()) || taken.contains(ip)) {
        continue;
      }
      taken.insert(ip);
      const int bucket = (isIpv6(ip) ? RealIpv6 : RealIpv4) + (virtualInterface ? 1 : 0);
      buckets[bucket].append(ip);
    }
  }

  std::sort(buckets[RealIpv4].begin(), buckets[RealIpv4].end(), realOrder(lessIpv4));
  std::sort(buckets[VirtualIpv4].begin(), buckets[VirtualIpv4].end(), lessIpv4);
  std::sort(buckets[RealIpv6].begin(), buckets[RealIpv6].end(), realOrder(lessText));
  std::sort(buckets[VirtualIpv6].begin(), buckets[VirtualIpv6].end(), lessText);

  QStringList result;
  for (const auto &bucket : buckets) {
    for (const QHostAddress &ip : bucket) {
      result.append(ip.toString());
    }
  }
  return result;
}

bool NetworkMonitor::isVirtualInterface(const QString &name)
{
  static const QRegularExpression pattern(
      QStringLiteral("^vboxnet|vmnet|docker|virbr|veth|br\\-|tun|utun|awdl|p2p|llw|anpi|tap|vEth"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(name).hasMatch();
}

bool NetworkMonitor::isPrivateUse(const QHostAddress &address)
{
  static const std::array<QPair<QHostAddress, int>, 4> ranges = {
      QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
      QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
      QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
      QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
  };
  return std::any_of(ranges.cbegin(), ranges.cend(),
                     [&address](const auto &range) { return address.isInSubnet(range); });
}

void NetworkMonitor::startMonitoring(int intervalMs)
{
  if (m_isMonitoring) {
    return;
  }
  updateNetworkState();
  m_timer->start(intervalMs);
  m_isMonitoring = true;
}

void NetworkMonitor::stopMonitoring()
{
  if (!m_isMonitoring) {
    return;
  }
  m_timer->stop();
  m_isMonitoring = false;
}

void NetworkMonitor::updateNetworkState()
{
  setIpAddresses(validAddresses());
}

void NetworkMonitor::setIpAddresses(const QStringList &addresses)
{
  if (addresses == m_ipAddresses) {
    return;
  }
  m_ipAddresses = addresses;
  emit ipAddressesChanged(m_ipAddresses);
}

} // namespace brimlock::gui
