// The bounds on the control channel's connections, on a table of records without sockets: which
// unproven connections give way to a newcomer, that pairing requests are bounded on their own and
// never pushed out, and which of two connections between the same two ends both ends keep.

#include "gui/audio/peers/PairingRequests.h"
#include "support/QtApplication.h"

#include <QSslSocket>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using brimlock::audio::ConnectionTable;
using brimlock::audio::ControlConnection;
using brimlock::audio::PairingRequests;
using State = ControlConnection::State;
using Direction = ControlConnection::Direction;

class Table
{
public:
  // Adds a record, attached after every one before it.
  ControlConnection &add(const QString &id, Direction direction, State state, bool answered = false)
  {
    auto connection = std::make_unique<ControlConnection>();
    connection->id = id;
    connection->direction = direction;
    connection->state = state;
    connection->answered = answered;
    connection->order = ++m_attached;
    if (state != State::Handshaking) {
      connection->fingerprint = QStringLiteral("f-") + id;
    }
    return *connections.emplace(id, std::move(connection)).first->second;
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

TEST(PairingRequestsRoom, UnprovenConnectionsGiveWayThoseGotNowhereFirstThenTheOldest)
{
  Table table;
  const PairingRequests requests(table.connections);
  table.add("u1", Direction::Incoming, State::Handshaking, true);
  table.add("u2", Direction::Incoming, State::Handshaking);
  table.add("u3", Direction::Incoming, State::Handshaking, true);
  EXPECT_TRUE(requests.givingWayToIncoming().isEmpty());
  table.add("u4", Direction::Incoming, State::Handshaking);
  // A fifth would pass the cap of 4: the oldest of those that got nowhere gives way.
  EXPECT_EQ(requests.givingWayToIncoming(), QStringList{"u2"});
  table.add("u5", Direction::Incoming, State::Handshaking);
  EXPECT_EQ(requests.givingWayToIncoming(), (QStringList{"u2", "u4"}));
  table.remove({"u2", "u4", "u5"});
  // Only answered ones left: the oldest goes.
  table.add("u6", Direction::Incoming, State::Handshaking, true);
  table.add("u7", Direction::Incoming, State::Handshaking, true);
  EXPECT_EQ(requests.givingWayToIncoming(), QStringList{"u1"});
}

TEST(PairingRequestsRoom, ProvenAndOutgoingConnectionsNeverGiveWay)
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
  table.add("u", Direction::Incoming, State::Handshaking);
  EXPECT_TRUE(requests.full());
  // Only the unproven one can make room for a newcomer.
  EXPECT_EQ(requests.givingWayToIncoming(), QStringList{"u"});
  table.remove({"u"});
  EXPECT_FALSE(requests.full());
  EXPECT_TRUE(requests.givingWayToIncoming().isEmpty());
  // Waiting requests do not count against the 16.
  table.add("r", Direction::Incoming, State::AwaitingTrust);
  EXPECT_EQ(requests.countedConnections(), PairingRequests::kMaxConnections - 1);
  // A request this end made itself does.
  table.add("o", Direction::Outgoing, State::AwaitingTrust);
  EXPECT_TRUE(requests.full());
  EXPECT_TRUE(requests.givingWayToIncoming().isEmpty());
}

TEST(PairingRequestsWaiting, ARequestBeyondThoseThatWaitIsTurnedAwayAndCounted)
{
  Table table;
  PairingRequests requests(table.connections);
  for (int i = 0; i < PairingRequests::kMaxWaitingRequests; ++i) {
    const QString id = QStringLiteral("r%1").arg(i);
    table.add(id, Direction::Incoming, State::AwaitingTrust);
    EXPECT_FALSE(requests.turnsAway(id)) << i;
  }
  table.add("late", Direction::Incoming, State::AwaitingTrust);
  EXPECT_TRUE(requests.turnsAway("late"));
  EXPECT_EQ(requests.turnedAway(), 1);
  table.remove({"late"});
  // Those that wait keep their place, and a trusted or outgoing connection is no request.
  EXPECT_FALSE(requests.turnsAway("r0"));
  table.add("trusted", Direction::Incoming, State::Trusted);
  table.add("mine", Direction::Outgoing, State::AwaitingTrust);
  EXPECT_FALSE(requests.turnsAway("trusted"));
  EXPECT_FALSE(requests.turnsAway("mine"));
  EXPECT_FALSE(requests.turnsAway("unknown"));
  EXPECT_EQ(requests.turnedAway(), 1);
  EXPECT_TRUE(requests.restartCount());
  EXPECT_FALSE(requests.restartCount());
  EXPECT_EQ(requests.turnedAway(), 0);
}

TEST(PairingRequestsConsent, OnlyARequestWhosePeerIsStillThereIsTrusted)
{
  ensureQtApplication("pairing_requests_test");
  Table table;
  const PairingRequests requests(table.connections);
  QSslSocket gone;
  table.add("request", Direction::Incoming, State::AwaitingTrust).socket = &gone;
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
