// Audio peer discovery on real interfaces: the test runs the discovery inside a network namespace
// of its own, joined by veth pairs to another namespace where plain multicast sockets (or a
// second discovery, or a standard browser) play the peers. No datagram leaves the namespaces.

#include "gui/audio/peers/AudioDiscovery.h"
#include "gui/audio/peers/MdnsWire.h"
#include "support/NetworkNamespaces.h"
#include "support/QtApplication.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Hints read as JSON in failure messages.
inline void PrintTo(const QVariant &value, std::ostream *os)
{
  *os << QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

using brimlock::audio::AudioDiscovery;
namespace mdns = brimlock::audio::mdns;
using Bytes = std::vector<std::uint8_t>;

TEST(AudioDiscoveryNames, theInstanceLabelComesFromTheHostName)
{
  struct Case
  {
    QString host;
    QString label;
  };
  const Case cases[] = {
      {"Studio Mac.local", "studio-mac-local-1f0c9a2e"},
      {QString(40, 'a'), QString(32, 'a') + "-1f0c9a2e"},
      {QString::fromUtf8("Änne’s * Mac"), "-nne-s---mac-1f0c9a2e"},
      {"...", "----1f0c9a2e"},
      {"", "tolvane-1f0c9a2e"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(AudioDiscovery::instanceLabelFor(c.host, "1f0c9a2e77aa41d6b0c5d2e3f4a5b6c7"), c.label)
        << c.host.toStdString();
  }
  ensureQtApplication("audio-discovery-tests");
  const AudioDiscovery first;
  const AudioDiscovery second;
  EXPECT_TRUE(first.available());
  EXPECT_NE(first.instanceLabel(), second.instanceLabel());
  EXPECT_EQ(first.instanceName(), first.instanceLabel() + "._tolvane-audio._tcp.local.");
  EXPECT_GE(first.instanceLabel().toUtf8().size(), 10);
  EXPECT_LE(first.instanceLabel().toUtf8().size(), 41);
}

TEST(AudioDiscoveryNames, onlyPrivateAndLinkLocalSendersInsideTheSubnetCount)
{
  struct Case
  {
    const char *sender;
    const char *interfaceAddress;
    int prefix;
    bool accepted;
  };
  const Case cases[] = {
      {"192.168.1.20", "192.168.1.5", 24, true},
      {"192.168.2.20", "192.168.1.5", 24, false},
      {"10.1.2.3", "10.0.0.1", 8, true},
      {"172.16.5.5", "172.16.0.1", 12, true},
      {"172.32.0.5", "172.32.0.1", 16, false},
      {"169.254.7.7", "169.254.1.1", 16, true},
      {"100.64.0.5", "100.64.0.1", 10, false},
      {"8.8.8.8", "8.8.8.1", 24, false},
      {"fe80::1c2b:3cff:fe4d:5e6f%7", "fe80::1", 64, true},
      {"fd12:3456::9", "fd12:3456::1", 64, true},
      {"fd12:3457::9", "fd12:3456::1", 64, false},
      {"2001:db8::9", "2001:db8::1", 64, false},
      {"10.0.0.2", "fe80::1", 64, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(
        AudioDiscovery::acceptsSender(QHostAddress(c.sender), QHostAddress(c.interfaceAddress), c.prefix),
        c.accepted)
        << c.sender << " on " << c.interfaceAddress << "/" << c.prefix;
  }
}

template <typename Predicate> bool waitUntil(Predicate done, int milliseconds = 3000)
{
  const QDeadlineTimer deadline(milliseconds);
  while (!done()) {
    if (deadline.hasExpired()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

// Lets the discovery tick for a while (it ticks every 100 ms).
void runFor(int milliseconds)
{
  waitUntil([] { return false; }, milliseconds);
}

// A plain multicast DNS socket in the peers' namespace, bound to port 5353 like any responder.
class Peer
{
public:
  Peer(NetworkNamespaces &ns, int space, const QString &address, const QString &interface)
      : m_address(address), m_index(ns.interfaceIndex(space, interface))
  {
    ns.runIn(space, [&] { m_descriptor = open(); });
  }
  ~Peer()
  {
    if (m_descriptor >= 0) {
      ::close(m_descriptor);
    }
  }

  bool ok() const { return m_descriptor >= 0; }
  QHostAddress address() const { return m_address; }

  void send(const Bytes &message)
  {
    if (m_address.protocol() == QAbstractSocket::IPv4Protocol) {
      sockaddr_in group{};
      group.sin_family = AF_INET;
      group.sin_port = htons(5353);
      group.sin_addr.s_addr = htonl(QHostAddress("224.0.0.251").toIPv4Address());
      ASSERT_GE(::sendto(m_descriptor, message.data(), message.size(), 0,
                         reinterpret_cast<sockaddr *>(&group), sizeof group),
                0);
    } else {
      sockaddr_in6 group{};
      group.sin6_family = AF_INET6;
      group.sin6_port = htons(5353);
      ::inet_pton(AF_INET6, "ff02::fb", &group.sin6_addr);
      group.sin6_scope_id = static_cast<std::uint32_t>(m_index);
      ASSERT_GE(::sendto(m_descriptor, message.data(), message.size(), 0,
                         reinterpret_cast<sockaddr *>(&group), sizeof group),
                0);
    }
  }

  // The peer's own announcement (or goodbye with TTL 0) for `label`.
  void announce(const std::string &label, std::uint16_t port, std::uint32_t ttl = 30)
  {
    std::array<std::uint8_t, 2048> buffer;
    Bytes address;
    if (m_address.protocol() == QAbstractSocket::IPv4Protocol) {
      const quint32 ip = m_address.toIPv4Address();
      address = {std::uint8_t(ip >> 24), std::uint8_t(ip >> 16), std::uint8_t(ip >> 8), std::uint8_t(ip)};
    } else {
      const Q_IPV6ADDR ip = m_address.toIPv6Address();
      address.assign(ip.c, ip.c + 16);
    }
    const std::size_t length = mdns::writeResponse(buffer, {label, port, ttl, address});
    ASSERT_GT(length, 0u);
    send(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)));
  }

  // The next datagram accepted by `wanted`, waiting at most `milliseconds` while the Qt events
  // (the discovery's ticks) run; the others are dropped.
  std::optional<Bytes> receive(int milliseconds, const std::function<bool(const Bytes &)> &wanted)
  {
    std::optional<Bytes> found;
    waitUntil(
        [&] {
          std::array<std::uint8_t, 4096> buffer;
          sockaddr_storage source{};
          socklen_t length = sizeof source;
          for (;;) {
            const ssize_t size = ::recvfrom(m_descriptor, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr *>(&source), &length);
            if (size < 0) {
              return false;
            }
            Bytes datagram(buffer.begin(), buffer.begin() + size);
            m_lastSource = QHostAddress(reinterpret_cast<sockaddr *>(&source));
            m_lastSource.setScopeId({});
            if (wanted(datagram)) {
              found = std::move(datagram);
              return true;
            }
          }
        },
        milliseconds);
    return found;
  }

  // Every response (announcement, answer or goodbye) received within `milliseconds`.
  std::vector<Bytes> responses(int milliseconds)
  {
    std::vector<Bytes> all;
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
      if (auto r = receive(static_cast<int>(deadline.remainingTime()), isResponse)) {
        all.push_back(*r);
      }
    }
    return all;
  }

  QHostAddress lastSource() const { return m_lastSource; }

  static bool isResponse(const Bytes &m) { return m.size() > 3 && m[2] == 0x84; }
  static bool isQuery(const Bytes &m) { return m.size() > 3 && m[2] == 0 && m[3] == 0; }

private:
  int open()
  {
    const bool v4 = m_address.protocol() == QAbstractSocket::IPv4Protocol;
    const int descriptor = ::socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM, 0);
    const int one = 1;
    const int zero = 0;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    if (v4) {
      in_addr local{};
      local.s_addr = htonl(m_address.toIPv4Address());
      ip_mreq membership{};
      membership.imr_multiaddr.s_addr = htonl(QHostAddress("224.0.0.251").toIPv4Address());
      membership.imr_interface = local;
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_port = htons(5353);
      ::setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_LOOP, &zero, sizeof zero);
      ::setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);
      // Only what arrives for this peer's own membership.
      ::setsockopt(descriptor, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
      if (::setsockopt(descriptor, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0 ||
          ::bind(descriptor, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
        ::close(descriptor);
        return -1;
      }
    } else {
      ipv6_mreq membership{};
      ::inet_pton(AF_INET6, "ff02::fb", &membership.ipv6mr_multiaddr);
      membership.ipv6mr_interface = static_cast<unsigned>(m_index);
      sockaddr_in6 any{};
      any.sin6_family = AF_INET6;
      any.sin6_port = htons(5353);
      const unsigned index = static_cast<unsigned>(m_index);
      ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
      ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &zero, sizeof zero);
      ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
      ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_MULTICAST_ALL, &zero, sizeof zero);
      if (::setsockopt(descriptor, IPPROTO_IPV6, IPV6_JOIN_GROUP, &membership, sizeof membership) != 0 ||
          ::bind(descriptor, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
        ::close(descriptor);
        return -1;
      }
    }
    return descriptor;
  }

  QHostAddress m_address;
  int m_index = 0;
  int m_descriptor = -1;
  QHostAddress m_lastSource;
};

Bytes question(const std::string &name, std::uint16_t type)
{
  Bytes m = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  std::string rest = name;
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    const std::string label = rest.substr(0, dot);
    m.push_back(static_cast<std::uint8_t>(label.size()));
    m.insert(m.end(), label.begin(), label.end());
    rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
  }
  m.insert(m.end(), {0, std::uint8_t(type >> 8), std::uint8_t(type), 0, 1});
  return m;
}

Bytes ownResponse(const AudioDiscovery &discovery, std::uint16_t port, std::uint32_t ttl,
                  const Bytes &address)
{
  std::array<std::uint8_t, 2048> buffer;
  const std::string label = discovery.instanceLabel().toStdString();
  const std::size_t length = mdns::writeResponse(buffer, {label, port, ttl, address});
  return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
}

QVariantMap hint(const QString &name, const QString &host, int port)
{
  return {{"name", name}, {"host", host}, {"port", port}, {"untrusted", true}};
}

// Namespace 0 holds the discovery under test (10.77.0.1/24 and fe80::a on "tva0"), namespace 1
// the peers (10.77.0.2/24 and fe80::b on "tvb0"). The discovery's clock stands still unless a
// test moves it.
class DiscoveryNetwork : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ensureQtApplication("audio-discovery-tests");
    ASSERT_TRUE(ns.ok()) << ns.error().toStdString();
    ASSERT_TRUE(
        ns.link({0, "tva0", {"10.77.0.1/24", "fe80::a/64"}}, {1, "tvb0", {"10.77.0.2/24", "fe80::b/64"}}))
        << ns.error().toStdString();
    ASSERT_TRUE(ns.enter(0)) << ns.error().toStdString();
    discovery = std::make_unique<AudioDiscovery>([this] { return now; }, nullptr);
    QObject::connect(discovery.get(), &AudioDiscovery::changed, [this] { ++changes; });
    peer4 = std::make_unique<Peer>(ns, 1, "10.77.0.2", "tvb0");
    peer6 = std::make_unique<Peer>(ns, 1, "fe80::b", "tvb0");
    ASSERT_TRUE(peer4->ok() && peer6->ok());
    index = ns.interfaceIndex(0, "tva0");
  }

  void TearDown() override
  {
    discovery.reset();
    ns.leave();
  }

  // Starts and waits for the first query, so the sockets are known to be open and ticking.
  void start(std::uint16_t port)
  {
    discovery->start(port);
    ASSERT_EQ(discovery->socketCount(), 2);
    ASSERT_TRUE(peer4->receive(2000, Peer::isQuery));
  }

  QVariantList hintsAfter(const std::function<void()> &action, int expectedChanges)
  {
    const int before = changes;
    action();
    waitUntil([&] { return changes >= before + expectedChanges; });
    return discovery->stateHints();
  }

  NetworkNamespaces ns{2};
  std::int64_t now = 100000;
  int changes = 0;
  int index = 0;
  std::unique_ptr<AudioDiscovery> discovery;
  std::unique_ptr<Peer> peer4;
  std::unique_ptr<Peer> peer6;
};

TEST_F(DiscoveryNetwork, itQueriesAnnouncesAndSaysGoodbyeOnEachSocket)
{
  discovery->start(24801);
  ASSERT_EQ(discovery->socketCount(), 2);
  const Bytes address4 = {10, 77, 0, 1};
  const Bytes address6 = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a};
  std::array<std::uint8_t, 2048> query;
  const Bytes expectedQuery(query.begin(),
                            query.begin() + static_cast<std::ptrdiff_t>(mdns::writeQuery(query)));

  for (Peer *peer : {peer4.get(), peer6.get()}) {
    SCOPED_TRACE(peer->address().toString().toStdString());
    const auto sentQuery = peer->receive(2000, Peer::isQuery);
    ASSERT_TRUE(sentQuery);
    EXPECT_EQ(*sentQuery, expectedQuery);
    const auto announcement = peer->receive(2000, Peer::isResponse);
    ASSERT_TRUE(announcement);
    EXPECT_EQ(*announcement, ownResponse(*discovery, 24801, 30, peer == peer4.get() ? address4 : address6));
    EXPECT_EQ(peer->lastSource(), QHostAddress(peer == peer4.get() ? "10.77.0.1" : "fe80::a"));
  }

  discovery->stop();
  EXPECT_EQ(discovery->socketCount(), 0);
  EXPECT_EQ(peer4->receive(2000, Peer::isResponse), ownResponse(*discovery, 24801, 0, address4));
  EXPECT_EQ(peer6->receive(2000, Peer::isResponse), ownResponse(*discovery, 24801, 0, address6));
}

TEST_F(DiscoveryNetwork, browsingOnlyNeverAnnouncesAnswersOrSaysGoodbye)
{
  start(0);
  peer4->announce("kitchen-0badf00d", 24801);
  ASSERT_TRUE(waitUntil([&] { return discovery->stateHints().size() == 1; }));
  peer4->send(question(std::string(mdns::kServiceType), mdns::kTypePtr));
  EXPECT_TRUE(peer4->responses(400).empty());
  discovery->stop();
  EXPECT_TRUE(peer4->responses(200).empty());
}

TEST_F(DiscoveryNetwork, questionsForTheServiceTheInstanceAndTheHostAreAnsweredAtMostOnceASecond)
{
  const std::string instance = discovery->instanceName().toStdString();
  const std::string host = discovery->instanceLabel().toStdString() + ".local.";
  struct Case
  {
    std::string name;
    std::uint16_t type;
    bool answered;
  };
  const Case cases[] = {
      {std::string(mdns::kServiceType), mdns::kTypePtr, true},
      {std::string(mdns::kServiceType), mdns::kTypeAny, true},
      {std::string(mdns::kServiceType), mdns::kTypeSrv, false},
      {"_other._tcp.local.", mdns::kTypePtr, false},
      {"_TOLVANE-AUDIO._tcp.local.", mdns::kTypePtr, false},
      {instance, mdns::kTypeSrv, true},
      {instance, mdns::kTypeTxt, true},
      {instance, mdns::kTypeA, false},
      {host, mdns::kTypeA, true},
      {host, mdns::kTypeAny, true},
      {"someone-else.local.", mdns::kTypeA, false},
  };
  const Bytes expected = ownResponse(*discovery, 24801, 30, {10, 77, 0, 1});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name + " type " + std::to_string(c.type));
    // A fresh start announces at once; its own query comes back through multicast loopback and
    // is read before the peer's record that follows it, while the clock stands still (so the
    // query goes unanswered). Then only the question below can be answered.
    start(24801);
    peer4->announce("probe", 9);
    ASSERT_TRUE(waitUntil([&] { return discovery->stateHints().size() == 1; }));
    // The announcement is awaited, not given a fixed window: on a loaded machine it may come late,
    // and a late one would be taken for an answer below. What follows it at once goes too.
    ASSERT_TRUE(peer4->receive(5000, Peer::isResponse));
    peer4->responses(100);

    now += 1000;
    peer4->send(question(c.name, c.type));
    if (!c.answered) {
      EXPECT_TRUE(peer4->responses(250).empty());
      continue;
    }
    const auto answer = peer4->receive(5000, Peer::isResponse);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, expected);
    EXPECT_TRUE(peer4->responses(100).empty()) << "a question is answered once";
    // Within the second after an answer, the same question gets none.
    now += 999;
    peer4->send(question(c.name, c.type));
    EXPECT_TRUE(peer4->responses(250).empty());
  }
}

TEST_F(DiscoveryNetwork, peersAreListedRefreshedRenamedAndSaidGoodbye)
{
  start(24801);
  EXPECT_EQ(hintsAfter([&] { peer4->announce("kitchen-0badf00d", 24801); }, 1),
            QVariantList{hint("kitchen-0badf00d", "10.77.0.2", 24801)});

  // The same announcement again only refreshes; a new name under the same key is a change.
  const int before = changes;
  peer4->announce("kitchen-0badf00d", 24801);
  runFor(300);
  EXPECT_EQ(changes, before);
  EXPECT_EQ(hintsAfter([&] { peer4->announce("pantry-0badf00d", 24801); }, 1),
            QVariantList{hint("pantry-0badf00d", "10.77.0.2", 24801)});

  // The same peer over IPv6 link-local is a second hint, scoped to the interface it arrived on.
  const QString scoped = QString("fe80::b%%1").arg(index);
  EXPECT_EQ(
      hintsAfter([&] { peer6->announce("pantry-0badf00d", 24801); }, 1),
      (QVariantList{hint("pantry-0badf00d", "10.77.0.2", 24801), hint("pantry-0badf00d", scoped, 24801)}));

  // A goodbye for a key not listed changes nothing; the peer's goodbye removes its hint at once.
  const int beforeGoodbyes = changes;
  peer4->announce("pantry-0badf00d", 24802, 0);
  runFor(300);
  EXPECT_EQ(changes, beforeGoodbyes);
  EXPECT_EQ(hintsAfter([&] { peer4->announce("pantry-0badf00d", 24801, 0); }, 1),
            QVariantList{hint("pantry-0badf00d", scoped, 24801)});

  const int beforeStop = changes;
  discovery->stop();
  EXPECT_EQ(changes, beforeStop + 1);
  EXPECT_TRUE(discovery->stateHints().isEmpty());
  discovery->stop();
  EXPECT_EQ(changes, beforeStop + 2);
}

TEST_F(DiscoveryNetwork, recordsThatDoNotDescribeAPeerAreIgnored)
{
  start(24801);
  // Built from a good announcement (label "kitchen-0badf00d", L = 16) by changing single bytes.
  std::array<std::uint8_t, 2048> buffer;
  const Bytes address = {10, 77, 0, 2};
  const Bytes good(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(mdns::writeResponse(
                                                        buffer, {"kitchen-0badf00d", 24801, 30, address})));
  const auto changed = [&](std::initializer_list<std::pair<std::size_t, std::uint8_t>> edits) {
    Bytes m = good;
    for (const auto &[offset, value] : edits) {
      m[offset] = value;
    }
    return m;
  };
  const std::size_t L = 16;
  struct Case
  {
    const char *what;
    Bytes message;
  };
  const Case cases[] = {
      {"port 0", changed({{68 + L, 0}, {69 + L, 0}})},
      {"an empty target", changed({{70 + L, 0}})},
      {"fewer than 8 data bytes", changed({{63 + L, 7}})},
      {"a service type in other letter case", changed({{14, 'T'}})},
      {"a record of another type", changed({{55 + L, 16}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    peer4->send(c.message);
  }
  // Then an empty datagram and one of 11 bytes, which must not stop the reading of what follows.
  peer4->send({});
  peer4->send(Bytes(11, 0));
  const int before = changes;
  runFor(300);
  EXPECT_EQ(changes, before);
  EXPECT_TRUE(discovery->stateHints().isEmpty());
  EXPECT_EQ(hintsAfter([&] { peer4->send(good); }, 1),
            QVariantList{hint("kitchen-0badf00d", "10.77.0.2", 24801)});
}

TEST_F(DiscoveryNetwork, aPeerLivesAtMost30SecondsAfterItsLastRecord)
{
  start(24801);
  const std::int64_t seen = now;
  peer4->announce("long-lived", 24801, 120);
  peer4->announce("short-lived", 24802, 2);
  ASSERT_TRUE(waitUntil([&] { return discovery->stateHints().size() == 2; }));

  const int before = changes;
  now = seen + 1999;
  runFor(250);
  EXPECT_EQ(discovery->stateHints().size(), 2);
  now = seen + 2000;
  ASSERT_TRUE(waitUntil([&] { return discovery->stateHints().size() == 1; }));
  EXPECT_EQ(changes, before + 1);
  now = seen + 29999;
  runFor(250);
  EXPECT_EQ(discovery->stateHints().size(), 1);
  now = seen + 30000;
  ASSERT_TRUE(waitUntil([&] { return discovery->stateHints().isEmpty(); }));
  EXPECT_EQ(changes, before + 2);
}

TEST_F(DiscoveryNetwork, atMost64PeersAreListedAndANewOneEntersWhenOneExpires)
{
  start(24801);
  const std::int64_t seen = now;
  peer4->announce("first", 1, 5);
  for (std::uint16_t port = 2; port <= 64; ++port) {
    peer4->announce("peer", port);
  }
  ASSERT_TRUE(waitUntil([&] { return discovery->stateHints().size() == 64; }, 5000));
  peer4->announce("peer", 65);
  peer4->announce("peer", 2); // the 64 kept are still refreshed
  runFor(300);
  const QVariantList full = discovery->stateHints();
  ASSERT_EQ(full.size(), 64);
  EXPECT_FALSE(full.contains(hint("peer", "10.77.0.2", 65)));

  now = seen + 5000;
  ASSERT_TRUE(waitUntil([&] { return discovery->stateHints().size() == 63; }));
  peer4->announce("peer", 65);
  ASSERT_TRUE(waitUntil([&] { return discovery->stateHints().size() == 64; }));
  EXPECT_TRUE(discovery->stateHints().contains(hint("peer", "10.77.0.2", 65)));
}

TEST_F(DiscoveryNetwork, aPeersChosenNameReachesThePageAsPlainText)
{
  start(24801);
  // A label with a bell, an escape, a right-to-left override and an isolate.
  const std::string label = "ev\x07il\x1b[2J\xe2\x80\xae-name\xe2\x81\xa6x";
  EXPECT_EQ(hintsAfter([&] { peer4->announce(label, 24801); }, 1),
            QVariantList{hint("evil[2J-namex", "10.77.0.2", 24801)});
}

// The second computer starts a second later: its first announcement lists it at once, and its
// first query is answered by the first computer, whose last announcement is a second old.
TEST_F(DiscoveryNetwork, twoComputersListEachOtherButNotThemselves)
{
  discovery->start(24801);
  now += 1000;
  std::unique_ptr<AudioDiscovery> other;
  int otherChanges = 0;
  ns.runIn(1, [&] {
    other = std::make_unique<AudioDiscovery>();
    QObject::connect(other.get(), &AudioDiscovery::changed, [&] { ++otherChanges; });
    other->start(24801);
  });
  ASSERT_EQ(other->socketCount(), 2);
  const QString label = discovery->instanceLabel();
  const QString otherLabel = other->instanceLabel();
  ASSERT_TRUE(
      waitUntil([&] { return discovery->stateHints().size() == 2 && other->stateHints().size() == 2; }));
  runFor(300);
  EXPECT_EQ(discovery->stateHints(),
            (QVariantList{hint(otherLabel, "10.77.0.2", 24801),
                          hint(otherLabel, QString("fe80::b%%1").arg(index), 24801)}));
  const int otherIndex = ns.interfaceIndex(1, "tvb0");
  EXPECT_EQ(other->stateHints(), (QVariantList{hint(label, "10.77.0.1", 24801),
                                               hint(label, QString("fe80::a%%1").arg(otherIndex), 24801)}));

  // The destroyed discovery says goodbye on each socket without emitting.
  const int before = otherChanges;
  discovery.reset();
  ASSERT_TRUE(waitUntil([&] { return other->stateHints().isEmpty(); }));
  EXPECT_GE(otherChanges, before + 1);
  other.reset();
}

// Two links between the namespaces: the discovery's sockets are bound to every address, so each
// also receives the group's datagrams of the other link. A peer heard on one link only is
// listed once, with that link's scope.
TEST_F(DiscoveryNetwork, aLinkLocalPeerIsScopedToTheInterfaceItArrivedOn)
{
  ASSERT_TRUE(
      ns.link({0, "tva1", {"10.78.0.1/24", "fe80::a1/64"}}, {1, "tvb1", {"10.78.0.2/24", "fe80::b1/64"}}))
      << ns.error().toStdString();
  const int secondIndex = ns.interfaceIndex(0, "tva1");
  Peer second(ns, 1, "fe80::b1", "tvb1");
  ASSERT_TRUE(second.ok());
  discovery->start(24801);
  ASSERT_EQ(discovery->socketCount(), 4);
  second.announce("far-side", 24801);
  ASSERT_TRUE(waitUntil([&] { return !discovery->stateHints().isEmpty(); }));
  runFor(300);
  EXPECT_EQ(discovery->stateHints(),
            QVariantList{hint("far-side", QString("fe80::b1%%1").arg(secondIndex), 24801)});
}

// A standard browser (python3-zeroconf) lists the announced instance, resolves it from the
// announcement and again by asking, and hears its goodbye.
TEST_F(DiscoveryNetwork, aStandardBrowserResolvesTheAnnouncement)
{
  QProcess browser;
  const QStringList command = ns.execIn(
      1, {"/usr/bin/python3", QString(TOLVANE_SOURCE_DIR) + "/tests/apps/gui/audio/zeroconf_browse.py",
          "10.77.0.2", "10"});
  browser.start(command.first(), command.mid(1));
  ASSERT_TRUE(browser.waitForStarted());
  QList<QByteArray> lines;
  const auto lineStarting = [&](const QByteArray &prefix) -> std::optional<QByteArray> {
    for (const QByteArray &line : lines) {
      if (line.startsWith(prefix)) {
        return line.mid(prefix.size()).trimmed();
      }
    }
    return std::nullopt;
  };
  const auto readUntil = [&](const QByteArray &prefix, int milliseconds) {
    return waitUntil(
        [&] {
          while (browser.canReadLine()) {
            lines.append(browser.readLine());
          }
          return lineStarting(prefix).has_value() || browser.state() == QProcess::NotRunning;
        },
        milliseconds);
  };
  ASSERT_TRUE(readUntil("ready", 10000)) << browser.readAllStandardError().toStdString();
  ASSERT_TRUE(lineStarting("ready")) << browser.readAllStandardError().toStdString();

  discovery = std::make_unique<AudioDiscovery>();
  discovery->start(24801);
  ASSERT_TRUE(readUntil("resolved ", 15000));
  for (const QByteArray prefix : {"found ", "resolved "}) {
    SCOPED_TRACE(prefix.toStdString());
    const auto line = lineStarting(prefix);
    ASSERT_TRUE(line) << browser.readAllStandardError().toStdString();
    const QJsonObject info = QJsonDocument::fromJson(*line).object();
    EXPECT_EQ(info["name"].toString(), discovery->instanceName());
    EXPECT_EQ(info["server"].toString(), discovery->instanceLabel() + ".local.");
    EXPECT_EQ(info["port"].toInt(), 24801);
    EXPECT_EQ(info["addresses"].toArray().toVariantList(), QVariantList{"10.77.0.1"});
    EXPECT_TRUE(info["properties"].toObject().isEmpty());
  }

  discovery->stop();
  ASSERT_TRUE(readUntil("removed ", 5000));
  EXPECT_EQ(lineStarting("removed "), discovery->instanceName().toUtf8());
  ASSERT_TRUE(browser.waitForFinished(5000));
  EXPECT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
}

} // namespace
