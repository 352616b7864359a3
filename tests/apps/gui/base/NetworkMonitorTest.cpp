#include "gui/base/NetworkMonitor.h"

#include "GuiTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using brimlock::gui::NetworkMonitor;

namespace {

constexpr auto kUp = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;

NetworkMonitor::Interface interface(const QString &name, const QStringList &addresses,
                                    QNetworkInterface::InterfaceFlags flags = kUp,
                                    QNetworkInterface::InterfaceType type = QNetworkInterface::Ethernet)
{
  NetworkMonitor::Interface result{name, flags, type, {}};
  for (const QString &address : addresses) {
    result.addresses.append(QHostAddress(address));
  }
  return result;
}

TEST(NetworkMonitorTest, AddressOrder)
{
  struct Case
  {
    const char *name;
    QList<NetworkMonitor::Interface> interfaces;
    QStringList expected;
  } cases[] = {
      {"only loopback", {interface("lo", {"127.0.0.1", "::1"}, kUp | QNetworkInterface::IsLoopBack)}, {}},
      {"link-local dropped beside a routable address",
       {interface("en0", {"192.168.1.20", "169.254.7.7"})},
       {"192.168.1.20"}},
      {"link-local kept on a real interface with nothing else, after private, before public",
       {interface("en0", {"169.254.7.7"}), interface("en1", {"203.0.113.9", "10.1.2.3"})},
       {"10.1.2.3", "169.254.7.7", "203.0.113.9"}},
      {"IPv4 before IPv6, real before virtual, private IPv6 first",
       {interface("utun4", {"100.64.0.1"}),
        interface("en0", {"2001:db8::5", "fe80::1", "10.0.0.5", "fd00::5"})},
       {"10.0.0.5", "100.64.0.1", "fd00::5", "2001:db8::5"}},
      {"fc00::/7 is private on both of its halves",
       {interface("en0", {"2001:db8::1", "fdff::1", "fc00::1", "fe00::1"})},
       {"fc00::1", "fdff::1", "2001:db8::1", "fe00::1"}},
      {"private IPv4 ranges by number, public after",
       {interface("en0", {"8.8.8.8", "192.168.0.1", "172.31.0.1", "172.32.0.1", "10.200.0.1"})},
       {"10.200.0.1", "172.31.0.1", "192.168.0.1", "8.8.8.8", "172.32.0.1"}},
      {"a virtual interface with only link-local addresses gives nothing",
       {interface("docker0", {"169.254.1.1", "fe80::2"})},
       {}},
      {"up but not running, running but not up",
       {interface("en0", {"10.0.0.1"}, QNetworkInterface::IsUp),
        interface("en1", {"10.0.0.2"}, QNetworkInterface::IsRunning)},
       {}},
      {"point-to-point and virtual type count as virtual, virtual IPv4 by number only",
       {interface("ppp0", {"10.9.0.1"}, kUp | QNetworkInterface::IsPointToPoint),
        interface("en5", {"10.8.0.1"}, kUp, QNetworkInterface::Virtual), interface("en0", {"203.0.113.1"})},
       {"203.0.113.1", "10.8.0.1", "10.9.0.1"}},
      {"an address on two interfaces is listed once, in the bucket of the first",
       {interface("vmnet8", {"10.0.0.7"}), interface("en0", {"10.0.0.7", "10.0.0.8"})},
       {"10.0.0.8", "10.0.0.7"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NetworkMonitor::orderedAddresses(c.interfaces), c.expected);
  }
}

TEST(NetworkMonitorTest, VirtualInterfaceNames)
{
  for (const char *name : {"DOCKER0", "vEthernet", "awdl0", "llw0", "anpi1", "p2p0", "tap0", "vmnet8",
                           "vboxnet0", "br-1a2b", "utun3", "veth12", "virbr0", "mytunnel"}) {
    EXPECT_TRUE(NetworkMonitor::isVirtualInterface(name)) << name;
  }
  for (const char *name : {"myvboxnet", "en0", "bridge100", "eth0", "wlan0"}) {
    EXPECT_FALSE(NetworkMonitor::isVirtualInterface(name)) << name;
  }
}

TEST(NetworkMonitorTest, MonitoringSignalsOnlyChanges)
{
  ensureQtApplication("tolvane_gui_tests");
  NetworkMonitor monitor(nullptr);
  QSignalSpy changed(&monitor, &NetworkMonitor::ipAddressesChanged);
  monitor.startMonitoring(20);
  const int first = static_cast<int>(changed.count());
  // The first refresh signals exactly when this machine has a usable address.
  EXPECT_EQ(first, NetworkMonitor::validAddresses().isEmpty() ? 0 : 1);
  monitor.startMonitoring(5000);
  pumpFor(200);
  EXPECT_TRUE(monitor.isMonitoring());
  EXPECT_EQ(changed.count(), first) << "the same addresses polled again signal nothing";
  monitor.stopMonitoring();
  monitor.stopMonitoring();
  EXPECT_FALSE(monitor.isMonitoring());
  monitor.startMonitoring(20);
  EXPECT_EQ(changed.count(), first) << "a restart signals only a change since the last list";
}

} // namespace
