// Keep-alive and dead-client detection per protocol version, with the
// event queue's timers scaled down: the periods asked for are checked as
// such, and their effect is watched on a real connection.
#include "ListenerHarness.h"

namespace {

using wire::u32;

const uint32_t kHeartbeat = 0x48415254; // "HART"

class ClientProxyHeartbeatTest : public ListenerHarness
{
protected:
  // A tenth of the time: a 3-second keep-alive every 0.3 s, the 9-second
  // alarm after 0.9 s.
  void SetUp() override { startListener(0.1); }

  std::vector<double> keepAlivePeriods(ClientProxy *) const
  {
    std::vector<double> periods;
    for (const auto &request : m_events.m_requests) {
      if (!request.m_oneShot && request.m_target == nullptr) {
        periods.push_back(request.m_seconds);
      }
    }
    return periods;
  }

  std::vector<double> alarms(ClientProxy *proxy) const { return m_events.periodsFor(proxy, true); }

  bool disconnected(ClientProxy *proxy)
  {
    return m_log.contains(QString::fromStdString("client \"" + proxy->getName() + "\" is dead"));
  }
};

TEST_F(ClientProxyHeartbeatTest, FromOnePointThreeTheServerSendsKeepAlivesEveryThreeSecondsAndAlarmsAtNine)
{
  for (int minor = 0; minor <= 8; ++minor) {
    m_events.forgetRequests();
    WireClient client(m_port);
    ClientProxy *proxy = connect(client, minor, "v" + std::to_string(minor));
    ASSERT_NE(proxy, nullptr);
    if (minor >= 3) {
      EXPECT_EQ(keepAlivePeriods(proxy), std::vector<double>{3.0}) << minor;
      ASSERT_FALSE(alarms(proxy).empty()) << minor;
      EXPECT_EQ(alarms(proxy).front(), 9.0) << minor;
    } else {
      EXPECT_TRUE(keepAlivePeriods(proxy).empty()) << minor;
      EXPECT_TRUE(alarms(proxy).empty()) << minor;
    }
  }
}

TEST_F(ClientProxyHeartbeatTest, NoAlarmRunsBeforeTheScreenInfoIsAccepted)
{
  const auto alarmsAsked = [this] {
    int count = 0;
    for (const auto &request : m_events.m_requests) {
      count += request.m_oneShot && request.m_seconds == 9.0 ? 1 : 0;
    }
    return count;
  };
  WireClient client(m_port);
  expectPacket(client);
  client.sendPacket(wire::helloReply(kDialectQuillet, 1, 3, "client"));
  EXPECT_EQ(expectPacket(client), "QINF");
  client.sendPacket("CNOP");
  client.sendPacket("XXXX");
  ASSERT_TRUE(runUntil([&] { return m_log.contains("invalid message from client \"client\": XXXX"); }));
  EXPECT_EQ(alarmsAsked(), 0);
  client.sendPacket(wire::info(0, 0, 100, 100, 1, 1));
  EXPECT_EQ(expectPacket(client), "CIAK");
  EXPECT_GE(alarmsAsked(), 1);
}

TEST_F(ClientProxyHeartbeatTest, ASilentClientOfOnePointThreeIsDroppedAfterTheKeepAlives)
{
  WireClient client(m_port);
  ClientProxy *proxy = connect(client, 3);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(expectPacket(client), "CALV");
  EXPECT_EQ(expectPacket(client), "CALV");
  EXPECT_TRUE(runUntil([&] { return disconnected(proxy); }));
  EXPECT_TRUE(expectClosed(client));
}

TEST_F(ClientProxyHeartbeatTest, AClientThatAnswersKeepAlivesStaysConnected)
{
  WireClient client(m_port);
  ClientProxy *proxy = connect(client, 6);
  ASSERT_NE(proxy, nullptr);
  const double until = Arch::time() + 2.5; // almost three alarms
  std::string body;
  runUntil([&] {
    while (client.tryReadPacket(body)) {
      if (body == "CALV") {
        client.sendPacket("CALV");
      }
    }
    return Arch::time() > until;
  });
  EXPECT_FALSE(disconnected(proxy));
  EXPECT_FALSE(client.isClosed());
}

TEST_F(ClientProxyHeartbeatTest, VersionsBeforeOnePointThreeHaveNoAlarmUnlessTheHeartbeatOptionSetsOne)
{
  WireClient client(m_port);
  ClientProxy *proxy = connect(client, 0);
  ASSERT_NE(proxy, nullptr);
  runFor(1.2);
  EXPECT_FALSE(disconnected(proxy));

  proxy->setOptions({kHeartbeat, 2000});
  EXPECT_EQ(alarms(proxy), std::vector<double>{6.0});
  EXPECT_TRUE(keepAlivePeriods(proxy).empty());
  EXPECT_TRUE(runUntil([&] { return disconnected(proxy); }));
}

TEST_F(ClientProxyHeartbeatTest, TheHeartbeatOptionSetsThePeriodAndZeroTurnsItOff)
{
  WireClient client(m_port);
  ClientProxy *proxy = connect(client, 3);
  ASSERT_NE(proxy, nullptr);
  m_events.forgetRequests();
  proxy->setOptions({kHeartbeat, 1000});
  EXPECT_EQ(keepAlivePeriods(proxy), std::vector<double>{1.0});
  EXPECT_EQ(alarms(proxy), std::vector<double>{3.0});

  m_events.forgetRequests();
  proxy->resetOptions();
  EXPECT_EQ(keepAlivePeriods(proxy), std::vector<double>{3.0});
  EXPECT_EQ(alarms(proxy), std::vector<double>{9.0});

  m_events.forgetRequests();
  proxy->setOptions({kHeartbeat, 0});
  EXPECT_TRUE(keepAlivePeriods(proxy).empty());
  EXPECT_TRUE(alarms(proxy).empty());
  runFor(1.5);
  EXPECT_FALSE(disconnected(proxy));
  std::string body;
  std::vector<std::string> after;
  while (client.tryReadPacket(body)) {
    after.push_back(body);
  }
  // The packets before "HART" 0 took effect, and none after it.
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), "DSOP" + u32(2) + u32(kHeartbeat) + u32(0));
}

TEST_F(ClientProxyHeartbeatTest, AnOptionListOfOddLengthIsNotSentAndItsHeartbeatIgnored)
{
  WireClient client(m_port);
  ClientProxy *proxy = connect(client, 3);
  ASSERT_NE(proxy, nullptr);
  m_events.forgetRequests();
  proxy->setOptions({kHeartbeat, 0, 1});
  EXPECT_TRUE(m_events.m_requests.empty());
  EXPECT_TRUE(m_log.contains("options are the incorrect size, not sending"));
}

} // namespace
