// The control channel's admission from outside: real peers reach it over a link of 50 ms each way
// (a forwarder on the peers' side that holds every chunk that long, and connects from the real
// peer's own address), while hosts that prove nothing try to keep them out from addresses of
// their own, directly.
// - Floods of whole TLS ClientHellos that then fall silent, the same bytes every time as a replay
//   would be, at 50 and 200 a second, from 20 addresses, from one, and from 100 (more than the
//   bound per address lets fill the places): a trusted peer is served its hello and a new computer's
//   pairing request is listed, each 10 times in a row.
// - Four pairing requests that finish TLS with a self-signed certificate and then wait, renewed as
//   soon as they are cut, from one address and from four, cut by the person's rejection or by the
//   pending time-out: another computer that tries every 2 s is listed within 10 s, 10 times in a
//   row, and the renewed requests stop coming once cut.

#include "apps/gui/audio/ControlPeerFixture.h"
#include "support/HandshakeFlood.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryFile>

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace control_test {
namespace {

using namespace std::chrono_literals;

// The attackers' addresses beside the real peers' (10.77.0.2 to .20) on the peer's side.
constexpr int kFirstAttackerHost = 101;
constexpr int kAttackerHosts = 100;
const QString kNewComputerAddress = QStringLiteral("10.77.0.3");
// Where the real peers enter their slow link.
const QString kSlowLinkEnd = QStringLiteral("127.0.0.1");

QString attackerAddress(int index)
{
  return QStringLiteral("10.77.0.%1").arg(kFirstAttackerHost + index);
}

// This process's resident memory in KiB (the channel runs in it), 0 when unknown.
long residentKiB()
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) {
    return 0;
  }
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) {
      return line.mid(6).trimmed().split(' ').first().toLong();
    }
  }
  return 0;
}

class ControlChannelAdmissionTest : public ControlChannelTest
{
protected:
  void SetUp() override
  {
    ControlChannelTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    QTemporaryFile batch;
    ASSERT_TRUE(batch.open());
    for (int i = 0; i < kAttackerHosts; ++i) {
      batch.write(QStringLiteral("address add %1/24 dev tvb nodad\n").arg(attackerAddress(i)).toUtf8());
    }
    batch.flush();
    ASSERT_TRUE(m_namespaces.ip(kPeerSide, {QStringLiteral("-batch"), batch.fileName()}))
        << m_namespaces.error().toStdString();
  }

  // A Python peer on the peer's side that reaches the service over the slow link from the address.
  ControlPeer &startSlowPeer(const Credentials &credentials, const QString &address)
  {
    std::unique_ptr<DelayingProxy> &link = m_slowLinks.emplace_back();
    m_namespaces.runIn(kPeerSide, [&] {
      link = std::make_unique<DelayingProxy>(AF_INET, kServiceAddress.toStdString(),
                                             AudioControlService::kPort, address.toStdString(), 50ms);
    });
    EXPECT_NE(link->port(), 0);
    return startPeer(credentials, kPeerSide, QStringLiteral("127.0.0.1"), static_cast<quint16>(link->port()));
  }

  // How many pairing requests of the certificate are listed.
  int listed(const Credentials &credentials) const
  {
    const QList<QVariant> requests = service->pending();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const QVariant &request) {
      return request.toMap().value("fingerprint").toString() == credentials.fingerprint;
    }));
  }

private:
  std::vector<std::unique_ptr<DelayingProxy>> m_slowLinks;
};

struct FloodCase
{
  int perSecond;
  int addresses;
};

std::string floodName(const testing::TestParamInfo<FloodCase> &info)
{
  return std::to_string(info.param.perSecond) + "PerSecondFrom" + std::to_string(info.param.addresses) +
         (info.param.addresses == 1 ? "Address" : "Addresses");
}

class ClientHelloFlood : public ControlChannelAdmissionTest, public testing::WithParamInterface<FloodCase>
{
protected:
  // The flood, from the peer's side, of whole ClientHellos that then fall silent.
  std::unique_ptr<HandshakeFlood> flood(const FloodCase &c)
  {
    std::vector<std::string> sources;
    for (int i = 0; i < c.addresses; ++i) {
      sources.push_back(attackerAddress(i).toStdString());
    }
    std::unique_ptr<HandshakeFlood> made;
    // The flood's thread is made inside the peer's namespace and works there.
    m_namespaces.runIn(kPeerSide, [&] {
      made = std::make_unique<HandshakeFlood>(AttackShape::WholeHelloSilent, true, AF_INET,
                                              kServiceAddress.toStdString(), AudioControlService::kPort,
                                              sources, c.perSecond);
    });
    return made;
  }
};

TEST_P(ClientHelloFlood, ATrustedPeerAndANewComputerGetInTenTimesInARow)
{
  const FloodCase c = GetParam();
  trust({m_peerCredentials.fingerprint});
  listen();
  ControlPeer &trusted = startSlowPeer(m_peerCredentials, kPeerAddress);
  const Credentials newComputerCredentials = credentials("newcomputer");
  ControlPeer &newComputer = startSlowPeer(newComputerCredentials, kNewComputerAddress);
  trusted.waitUntilRunning();
  newComputer.waitUntilRunning();

  const long before = residentKiB();
  const std::unique_ptr<HandshakeFlood> attack = flood(c);
  // Long enough for the flood to fill every place its addresses may hold and keep renewing them.
  pumpFor(1500);
  qint64 slowestHello = 0;
  qint64 slowestRequest = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const QString conn = QStringLiteral("a%1").arg(attempt);
    QElapsedTimer clock;
    clock.start();
    trusted.open(conn, kSlowLinkEnd);
    EXPECT_FALSE(trusted.next("line", conn, 5000).isEmpty())
        << "attempt " << attempt << ": the trusted peer had no hello within 5 s";
    slowestHello = std::max(slowestHello, clock.elapsed());
    trusted.run({{"op", "close"}, {"conn", conn}});

    clock.restart();
    newComputer.open(conn, kSlowLinkEnd);
    EXPECT_TRUE(pumpUntil([&] { return listed(newComputerCredentials) == 1; }, 5000))
        << "attempt " << attempt << ": the new computer's request was not listed within 5 s";
    slowestRequest = std::max(slowestRequest, clock.elapsed());
    newComputer.run({{"op", "close"}, {"conn", conn}});
    ASSERT_TRUE(pumpUntil([&] { return listed(newComputerCredentials) == 0; }));
  }
  std::printf("whole ClientHellos at %d/s from %d address(es): %llu opened, %llu closed by the channel; "
              "slowest hello %lld ms, slowest request listed after %lld ms; memory %ld KiB before, %ld KiB "
              "during the flood\n",
              c.perSecond, c.addresses, static_cast<unsigned long long>(attack->opened()),
              static_cast<unsigned long long>(attack->closedByServer()), static_cast<long long>(slowestHello),
              static_cast<long long>(slowestRequest), before, residentKiB());
  // The flood was on.
  EXPECT_GT(attack->opened(), static_cast<std::uint64_t>(c.perSecond));
}

INSTANTIATE_TEST_SUITE_P(Floods, ClientHelloFlood,
                         testing::Values(FloodCase{50, 20}, FloodCase{200, 20}, FloodCase{50, 1},
                                         FloodCase{200, 1}, FloodCase{200, kAttackerHosts}),
                         floodName);

enum class Cut { Rejected, Expired };

struct RenewalCase
{
  int addresses;
  Cut cut;
};

std::string renewalName(const testing::TestParamInfo<RenewalCase> &info)
{
  return "From" + std::to_string(info.param.addresses) +
         (info.param.addresses == 1 ? "Address" : "Addresses") +
         (info.param.cut == Cut::Rejected ? "Rejected" : "Expired");
}

class RenewedRequests : public ControlChannelAdmissionTest, public testing::WithParamInterface<RenewalCase>
{
};

TEST_P(RenewedRequests, AnotherComputerTryingEveryTwoSecondsIsListedWithinTenSecondsTenTimesInARow)
{
  const RenewalCase c = GetParam();
  // The pending time-out, shortened so that the stalled requests expire while the test runs.
  if (c.cut == Cut::Expired) {
    service->setPendingTimeout(5s);
  }
  listen();
  const Credentials attackerCredentials = credentials("attacker");
  ControlPeer &attacker = startPeer(attackerCredentials);
  QJsonArray sources;
  for (int i = 0; i < c.addresses; ++i) {
    sources.append(attackerAddress(i));
  }
  attacker.command({{"op", "hold"}, {"count", 4}, {"sources", sources}});
  ASSERT_TRUE(pumpUntil([&] { return listed(attackerCredentials) == c.addresses; }))
      << listed(attackerCredentials) << " of the attacker's requests listed";

  const Credentials otherCredentials = credentials("other");
  ControlPeer &other = startSlowPeer(otherCredentials, kNewComputerAddress);
  other.waitUntilRunning();
  qint64 slowest = 0;
  int tries = 0;
  for (int round = 0; round < 10; ++round) {
    QElapsedTimer clock;
    clock.start();
    QString conn;
    bool isListed = false;
    while (!isListed && clock.elapsed() < 10000) {
      const qint64 tried = clock.elapsed();
      conn = QStringLiteral("r%1").arg(++tries);
      other.open(conn, kSlowLinkEnd);
      isListed = pumpUntil([&] { return listed(otherCredentials) == 1; }, 2000);
      if (!isListed) {
        other.run({{"op", "close"}, {"conn", conn}});
        pumpUntil([&] { return clock.elapsed() >= tried + 2000; });
      }
    }
    EXPECT_TRUE(isListed) << "round " << round << ": the other computer was not listed within 10 s";
    slowest = std::max(slowest, clock.elapsed());
    // The person rejects the requests that keep coming back, or lets them wait out; the other
    // computer gives up its own.
    if (c.cut == Cut::Rejected) {
      for (const QVariant &request : service->pending()) {
        if (request.toMap().value("fingerprint").toString() == attackerCredentials.fingerprint) {
          service->approve(request.toMap().value("id").toString(), false);
        }
      }
    }
    other.run({{"op", "close"}, {"conn", conn}});
    ASSERT_TRUE(pumpUntil([&] { return listed(otherCredentials) == 0; }));
  }
  // Once cut, the renewed requests are turned away: none is listed again.
  EXPECT_TRUE(pumpUntil([&] { return listed(attackerCredentials) == 0; }));
  pumpFor(1000);
  EXPECT_EQ(listed(attackerCredentials), 0);
  attacker.command({{"op", "stophold"}});
  const QJsonObject held = attacker.next("held", QString());
  std::printf("four requests renewed from %d address(es), %s: the other computer was listed after at most "
              "%lld ms in %d tries; the attacker opened %d connections\n",
              c.addresses, c.cut == Cut::Rejected ? "rejected" : "expired", static_cast<long long>(slowest),
              tries, held.value("opened").toInt());
  // The attacker kept renewing.
  EXPECT_GT(held.value("opened").toInt(), 4);
}

INSTANTIATE_TEST_SUITE_P(Requests, RenewedRequests,
                         testing::Values(RenewalCase{1, Cut::Rejected}, RenewalCase{4, Cut::Rejected},
                                         RenewalCase{1, Cut::Expired}, RenewalCase{4, Cut::Expired}),
                         renewalName);

} // namespace
} // namespace control_test
