// The bounds on the control channel's connections, on a table of records without sockets: which
// unproven connection gives way to a newcomer, how pairing requests are bounded on their own and
// held off once rejected or expired, and which of two connections between the same two ends both
// ends keep.

#include "gui/audio/peers/PairingRequests.h"
#include "support/QtApplication.h"

#include <QSslSocket>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace brimlock::audio {

bool operator==(const PairingRequests::Room &a, const PairingRequests::Room &b)
{
  return a.admitted == b.admitted && a.giveWay == b.giveWay;
}

void PrintTo(const PairingRequests::Room &room, std::ostream *out)
{
  *out << (room.admitted ? "admitted" : "refused") << ", giving way: \"" << room.giveWay.toStdString() << '"';
}

} // namespace brimlock::audio

namespace {

using brimlock::audio::ConnectionTable;
using brimlock::audio::ControlConnection;
using brimlock::audio::PairingRequests;
using State = ControlConnection::State;
using Direction = ControlConnection::Direction;
using Clock = PairingRequests::Clock;
using namespace std::chrono_literals;

// A moment of the test's clock, so many milliseconds from its start.
Clock::time_point at(std::chrono::milliseconds time)
{
  return Clock::time_point{} + 1h + time;
}

class Table
{
public:
  // Adds a record from the address, attached after every one before it, whose last step was at
  // the time given.
  ControlConnection &add(const QString &id, Direction direction, State state,
                         const QString &address = "10.0.0.9", std::chrono::milliseconds lastStep = 0ms)
  {
    auto connection = std::make_unique<ControlConnection>();
    connection->id = id;
    connection->direction = direction;
    connection->state = state;
    connection->address = address;
    connection->lastStep = at(lastStep);
    connection->order = ++m_attached;
    if (state != State::Handshaking) {
      connection->fingerprint = QStringLiteral("f-") + id;
    }
    return *connections.emplace(id, std::move(connection)).first->second;
  }
  ControlConnection &unproven(const QString &id, const QString &address, std::chrono::milliseconds lastStep)
  {
    return add(id, Direction::Incoming, State::Handshaking, address, lastStep);
  }
  ControlConnection &request(const QString &id, const QString &address)
  {
    return add(id, Direction::Incoming, State::AwaitingTrust, address);
  }
  void remove(const QStringList &ids)
  {
    for (const QString &id : ids) {
      connections.erase(id);
    }
  }

  ConnectionTable connections;

private:
  quint64 m_attached = 0;
};

using Room = PairingRequests::Room;

const Room kAdmitted{true, {}};
const Room kRefused{false, {}};

Room givingWay(const QString &id)
{
  return {true, id};
}

// A connection that replayed a whole first message long ago and then stalled gives way; one that
// arrived a moment ago and is one round trip from its next step does not, although it has sent
// less. The newcomer is refused while every connection of its address moved within the grace.
TEST(PairingRequestsRoom, OnlyAnUnprovenConnectionStalledPastTheGraceGivesWayOfTheNewcomersAddress)
{
  Table table;
  const PairingRequests requests(table.connections);
  const QString attacker = "10.0.0.3";
  table.unproven("replayed", attacker, 1000ms);
  table.unproven("fresh1", attacker, 9900ms);
  table.unproven("fresh2", attacker, 9950ms);
  EXPECT_EQ(requests.roomForIncoming(attacker, at(10s)), kAdmitted);
  table.unproven("fresh3", attacker, 10000ms);
  // The address holds 4: its longest stalled gives way, however much it sent.
  EXPECT_EQ(requests.roomForIncoming(attacker, at(10s)), givingWay("replayed"));
  // Another address is under both limits.
  EXPECT_EQ(requests.roomForIncoming("10.0.0.4", at(10s)), kAdmitted);
  table.remove({"replayed"});
  table.unproven("fresh4", attacker, 10010ms);
  // All four moved within the last second: the newcomer is refused, not one of them cut. A
  // connection of another address stalled for long does not give way to this address's newcomer.
  table.unproven("elsewhere", "10.0.0.5", 0ms);
  EXPECT_EQ(requests.roomForIncoming(attacker, at(10500ms)), kRefused);
  // Once one has stalled a second, it does.
  EXPECT_EQ(requests.roomForIncoming(attacker, at(10900ms)), givingWay("fresh1"));
}

TEST(PairingRequestsRoom, OverTheOverallLimitTheLongestStalledGivesWayOrTheNewcomerIsRefused)
{
  Table table;
  const PairingRequests requests(table.connections);
  // From as many addresses as the limits allow, every one moving now and then.
  for (int i = 0; i < PairingRequests::kMaxUnprovenIncoming; ++i) {
    table.unproven(
        QStringLiteral("u%1").arg(i),
        QStringLiteral("10.0.%1.%2").arg(i / PairingRequests::kMaxUnprovenPerAddress).arg(1 + i % 4),
        std::chrono::milliseconds(9000 + i));
  }
  table.unproven("stalled", "10.1.0.1", 8800ms);
  table.remove({"u0"});
  EXPECT_EQ(requests.roomForIncoming("10.2.0.1", at(9500ms)), kRefused);
  EXPECT_EQ(requests.roomForIncoming("10.2.0.1", at(9900ms)), givingWay("stalled"));
  table.remove({"stalled"});
  EXPECT_EQ(requests.roomForIncoming("10.2.0.1", at(9900ms)), kAdmitted);
}

TEST(PairingRequestsRoom, ProvenAndWaitingConnectionsAreBoundedApartFromTheUnproven)
{
  Table table;
  PairingRequests requests(table.connections);
  for (int i = 0; i < PairingRequests::kMaxConnections - 1; ++i) {
    const QString id = QStringLiteral("t%1").arg(i);
    if (i % 3 == 0) {
      table.add(id, Direction::Incoming, State::Ready);
    } else if (i % 3 == 1) {
      table.add(id, Direction::Outgoing, State::Handshaking);
    } else {
      table.add(id, Direction::Incoming, State::Trusted);
    }
  }
  // Neither unproven connections nor waiting requests count against the 16.
  for (int i = 0; i < PairingRequests::kMaxUnprovenPerAddress; ++i) {
    table.unproven(QStringLiteral("u%1").arg(i), "10.0.0.3", 0ms);
  }
  table.request("r", "10.0.0.4");
  EXPECT_EQ(requests.countedConnections(), PairingRequests::kMaxConnections - 1);
  EXPECT_FALSE(requests.full());
  // A request this end made itself does.
  table.add("o", Direction::Outgoing, State::AwaitingTrust);
  EXPECT_TRUE(requests.full());
  // A full table keeps no newcomer out: what it is shows with its certificate.
  EXPECT_EQ(requests.roomForIncoming("10.0.0.5", at(0ms)), kAdmitted);
  // A trusted one beyond the 16 is turned away, not counted as a request.
  table.add("seventeenth", Direction::Incoming, State::Trusted);
  EXPECT_TRUE(requests.turnsAway("seventeenth", at(0ms)));
  EXPECT_EQ(requests.turnedAway(), 0);
}

TEST(PairingRequestsWaiting, OneRequestWaitsPerAddressAndOneBeyondThoseThatWaitIsTurnedAwayAndCounted)
{
  Table table;
  PairingRequests requests(table.connections);
  for (int i = 0; i < PairingRequests::kMaxWaitingRequests; ++i) {
    const QString id = QStringLiteral("r%1").arg(i);
    table.request(id, QStringLiteral("10.0.0.%1").arg(10 + i));
    EXPECT_FALSE(requests.turnsAway(id, at(0ms))) << i;
  }
  // A second from an address that has one waiting: turned away, but not for want of room.
  table.request("again", "10.0.0.10");
  EXPECT_TRUE(requests.turnsAway("again", at(0ms)));
  table.remove({"again"});
  EXPECT_EQ(requests.turnedAway(), 0);
  table.request("late", "10.0.0.30");
  EXPECT_TRUE(requests.turnsAway("late", at(0ms)));
  EXPECT_EQ(requests.turnedAway(), 1);
  table.remove({"late"});
  // Those that wait keep their place, and a trusted or outgoing connection is no request.
  EXPECT_FALSE(requests.turnsAway("r0", at(0ms)));
  table.add("trusted", Direction::Incoming, State::Trusted, "10.0.0.10");
  table.add("mine", Direction::Outgoing, State::AwaitingTrust, "10.0.0.10");
  EXPECT_FALSE(requests.turnsAway("trusted", at(0ms)));
  EXPECT_FALSE(requests.turnsAway("mine", at(0ms)));
  EXPECT_FALSE(requests.turnsAway("unknown", at(0ms)));
  EXPECT_EQ(requests.turnedAway(), 1);
  EXPECT_TRUE(requests.restart());
  EXPECT_FALSE(requests.restart());
  EXPECT_EQ(requests.turnedAway(), 0);
}

// A request the person rejected, or one that waited its whole time, keeps its certificate (from
// any address) and its address (with any certificate) from queuing again for a minute. Trusted
// peers from that address are not affected.
TEST(PairingRequestsWaiting, ARejectedOrExpiredRequestsCertificateAndAddressAreHeldOff)
{
  Table table;
  PairingRequests requests(table.connections);
  table.request("first", "10.0.0.3");
  requests.holdOff("first", at(0ms));
  table.remove({"first"});

  // The same certificate from another address, another certificate from the same address.
  table.request("first", "10.0.0.4");
  EXPECT_TRUE(requests.turnsAway("first", at(59s)));
  table.remove({"first"});
  table.request("other", "10.0.0.3");
  EXPECT_TRUE(requests.turnsAway("other", at(59s)));
  table.remove({"other"});
  EXPECT_EQ(requests.turnedAway(), 0);
  table.add("trusted", Direction::Incoming, State::Trusted, "10.0.0.3");
  EXPECT_FALSE(requests.turnsAway("trusted", at(59s)));
  // Others queue meanwhile; after a minute both may again.
  table.request("stranger", "10.0.0.5");
  EXPECT_FALSE(requests.turnsAway("stranger", at(59s)));
  table.request("other", "10.0.0.3");
  EXPECT_FALSE(requests.turnsAway("other", at(60s)));

  // Only an incoming pairing request is held off.
  requests.holdOff("trusted", at(60s));
  table.add("mine", Direction::Outgoing, State::AwaitingTrust, "10.0.0.6");
  requests.holdOff("mine", at(60s));
  table.request("beside", "10.0.0.6");
  EXPECT_FALSE(requests.turnsAway("beside", at(61s)));
  table.remove({"other"});
  table.request("next", "10.0.0.3");
  EXPECT_FALSE(requests.turnsAway("next", at(61s)));
  // Restarting lifts every hold-off.
  requests.holdOff("stranger", at(61s));
  table.remove({"stranger"});
  table.request("stranger", "10.0.0.7");
  EXPECT_TRUE(requests.turnsAway("stranger", at(62s)));
  requests.restart();
  EXPECT_FALSE(requests.turnsAway("stranger", at(62s)));
}

// However many requests are rejected, the certificates and addresses held off stay bounded; the
// latest are kept.
TEST(PairingRequestsWaiting, TheHoldOffsAreBounded)
{
  Table table;
  PairingRequests requests(table.connections);
  for (int i = 0; i < PairingRequests::kMaxHeldOff; ++i) {
    const QString id = QStringLiteral("r%1").arg(i);
    table.request(id, QStringLiteral("10.0.%1.%2").arg(i / 200).arg(1 + i % 200));
    requests.holdOff(id, at(std::chrono::milliseconds(i)));
    table.remove({id});
  }
  table.request("r0", "10.9.0.1");
  EXPECT_FALSE(requests.turnsAway("r0", at(1s))) << "the earliest were let go";
  table.remove({"r0"});
  const QString latest = QStringLiteral("r%1").arg(PairingRequests::kMaxHeldOff - 1);
  table.request(latest, "10.9.0.2");
  EXPECT_TRUE(requests.turnsAway(latest, at(1s)));
}

TEST(PairingRequestsConsent, OnlyARequestWhosePeerIsStillThereIsTrusted)
{
  ensureQtApplication("pairing_requests_test");
  Table table;
  const PairingRequests requests(table.connections);
  QSslSocket gone;
  table.request("request", "10.0.0.3").socket = &gone;
  table.add("handshaking", Direction::Incoming, State::Handshaking);
  table.add("trusted", Direction::Incoming, State::Trusted);
  table.add("ready", Direction::Outgoing, State::Ready);
  using Consent = PairingRequests::Consent;
  EXPECT_EQ(requests.answer("unknown", true), Consent::Ignored);
  EXPECT_EQ(requests.answer("trusted", true), Consent::Ignored);
  EXPECT_EQ(requests.answer("ready", false), Consent::Ignored);
  // Accepted before its certificate was seen: nothing to trust yet. Rejected: cut all the same.
  EXPECT_EQ(requests.answer("handshaking", true), Consent::Ignored);
  EXPECT_EQ(requests.answer("handshaking", false), Consent::Refused);
  EXPECT_EQ(requests.answer("request", false), Consent::Refused);
  // Its socket is no longer connected: the peer went while the person decided.
  EXPECT_EQ(requests.answer("request", true), Consent::Refused);
}

// Each case: the newcomer's direction and whether this end's fingerprint is the lower, the
// ready one's direction, and whether both ends keep the newcomer.
struct DuplicateCase
{
  const char *name;
  Direction newcomer;
  bool localIsLower;
  Direction ready;
  bool keepsNewcomer;
};

class DuplicateConnections : public testing::TestWithParam<DuplicateCase>
{
};

TEST_P(DuplicateConnections, BothEndsKeepTheSameOne)
{
  const DuplicateCase c = GetParam();
  ControlConnection newcomer;
  newcomer.direction = c.newcomer;
  newcomer.localFingerprint = c.localIsLower ? "aa" : "bb";
  newcomer.fingerprint = c.localIsLower ? "bb" : "aa";
  ControlConnection ready;
  ready.direction = c.ready;
  EXPECT_EQ(newcomer.keptOver(ready), c.keepsNewcomer);
  // The other end sees the same two connections from its side and decides the same way.
  ControlConnection mirrored;
  mirrored.direction = c.newcomer == Direction::Incoming ? Direction::Outgoing : Direction::Incoming;
  mirrored.localFingerprint = newcomer.fingerprint;
  mirrored.fingerprint = newcomer.localFingerprint;
  ControlConnection mirroredReady;
  mirroredReady.direction = c.ready == Direction::Incoming ? Direction::Outgoing : Direction::Incoming;
  EXPECT_EQ(mirrored.keptOver(mirroredReady), c.keepsNewcomer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateConnections,
    testing::Values(
        DuplicateCase{"dialledHereByTheLower", Direction::Outgoing, true, Direction::Incoming, true},
        DuplicateCase{"dialledHereByTheHigher", Direction::Outgoing, false, Direction::Incoming, false},
        DuplicateCase{"dialledThereByTheLower", Direction::Incoming, false, Direction::Outgoing, true},
        DuplicateCase{"dialledThereByTheHigher", Direction::Incoming, true, Direction::Outgoing, false},
        DuplicateCase{"sameDirectionReadyStays", Direction::Incoming, true, Direction::Incoming, false}),
    [](const testing::TestParamInfo<DuplicateCase> &info) { return std::string(info.param.name); });

TEST(DuplicateConnections, WithTheSameCertificateOnBothEndsTheReadyOneStays)
{
  ControlConnection newcomer;
  newcomer.direction = Direction::Outgoing;
  newcomer.localFingerprint = newcomer.fingerprint = "aa";
  ControlConnection ready;
  ready.direction = Direction::Incoming;
  EXPECT_FALSE(newcomer.keptOver(ready));
}

} // namespace
