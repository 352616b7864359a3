// The listener's front door over real loopback connections: the hello in both
// dialects, the choice of proxy by version, refusals that reach the client,
// the handshake time limit, the cap on unauthenticated connections and the
// queue of handshaken clients.
#include "ListenerHarness.h"

#include "runtime/SocketException.h"

#include "server/ClientProxy1_0.h"
#include "server/ClientProxy1_1.h"
#include "server/ClientProxy1_2.h"
#include "server/ClientProxy1_3.h"
#include "server/ClientProxy1_4.h"
#include "server/ClientProxy1_5.h"
#include "server/ClientProxy1_6.h"
#include "server/ClientProxy1_7.h"
#include "server/ClientProxy1_8.h"
#include "support/SettingsTlsPaths.h"

#include <typeinfo>

namespace {

using wire::u16;

class ClientHandshakeTest : public ListenerHarness
{
protected:
  void SetUp() override { startListener(); }
};

TEST_F(ClientHandshakeTest, TheHelloCarriesTheDialectWordAndVersionOnePointEight)
{
  for (const char *dialect : {kDialectQuillet, kDialectHalvern}) {
    m_server.m_dialect = dialect;
    WireClient client(m_port);
    EXPECT_EQ(expectPacket(client), std::string(dialect) + u16(1) + u16(8)) << dialect;
  }
}

TEST_F(ClientHandshakeTest, EachMinorVersionGetsTheProxyOfExactlyThatVersion)
{
  const std::vector<const std::type_info *> classes = {
      &typeid(ClientProxy1_0), &typeid(ClientProxy1_1), &typeid(ClientProxy1_2),
      &typeid(ClientProxy1_3), &typeid(ClientProxy1_4), &typeid(ClientProxy1_5),
      &typeid(ClientProxy1_6), &typeid(ClientProxy1_7), &typeid(ClientProxy1_8)};
  for (int minor = 0; minor <= 8; ++minor) {
    WireClient client(m_port);
    ClientProxy *proxy = connect(client, minor, "minor" + std::to_string(minor));
    ASSERT_NE(proxy, nullptr) << minor;
    EXPECT_EQ(typeid(*proxy), *classes[minor]) << minor;
    EXPECT_EQ(proxy->getName(), "minor" + std::to_string(minor));
    EXPECT_FALSE(proxy->isPrimary());
    EXPECT_NE(proxy->getStream(), nullptr);
    int32_t x = -1, y = -1;
    proxy->getJumpCursorPos(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  }
}

TEST_F(ClientHandshakeTest, AVersionOutsideOnePointZeroToEightIsRefusedWithTheServersVersion)
{
  const struct
  {
    int major;
    int minor;
  } cases[] = {{0, 8}, {0, 0}, {1, 9}, {2, 0}, {1, -1}, {-1, 6}};
  for (const auto &c : cases) {
    WireClient client(m_port);
    expectPacket(client);
    client.sendPacket(wire::helloReply(kDialectQuillet, c.major, c.minor, "client"));
    EXPECT_EQ(expectPacket(client), "EICV" + u16(1) + u16(8)) << c.major << "." << c.minor;
    EXPECT_TRUE(expectClosed(client)) << c.major << "." << c.minor;
  }
  EXPECT_EQ(m_log.linesWith("has incompatible version 1.9)").size(), 1);
  EXPECT_EQ(m_listener->getNextClient(), nullptr);
}

TEST_F(ClientHandshakeTest, ARefusalIsDeliveredBeforeTheConnectionCloses)
{
  // A client that goes on sending after its reply still learns why it was
  // refused: the answer is flushed and the output shut down first.
  WireClient client(m_port);
  expectPacket(client);
  client.sendRaw(WireClient::packet(wire::helloReply(kDialectQuillet, 1, 9, "client")) +
                 WireClient::packet(wire::info(0, 0, 100, 100, 1, 1)));
  EXPECT_EQ(expectPacket(client), "EICV" + u16(1) + u16(8));
  EXPECT_TRUE(expectClosed(client));
}

TEST_F(ClientHandshakeTest, ReplyLengthLimitIsOneThousandTwentyFourBytes)
{
  // Bytes after the name are not part of the reply's format and are ignored.
  const std::string reply = wire::helloReply(kDialectQuillet, 1, 6, "client");
  const std::string reply1024 = reply + std::string(1024 - reply.size(), 'x');
  WireClient fits(m_port);
  expectPacket(fits);
  fits.sendPacket(reply1024);
  EXPECT_EQ(expectPacket(fits), "QINF");

  WireClient tooLong(m_port);
  expectPacket(tooLong);
  tooLong.sendPacket(reply1024 + "x");
  EXPECT_EQ(expectPacket(tooLong), "EBAD");
  EXPECT_TRUE(expectClosed(tooLong));
  EXPECT_EQ(m_log.linesWith("protocol error from client \"<unknown>\"").size(), 1);
}

TEST_F(ClientHandshakeTest, AnUnreadableReplyIsRefusedWithEbad)
{
  const std::string replies[] = {
      "Quillet" + u16(1),                                  // too short
      "Quillet" + u16(1) + u16(6) + wire::u32(50) + "abc", // name runs past the end
  };
  for (const std::string &reply : replies) {
    WireClient client(m_port);
    expectPacket(client);
    client.sendPacket(reply);
    EXPECT_EQ(expectPacket(client), "EBAD");
    EXPECT_TRUE(expectClosed(client));
  }
}

TEST_F(ClientHandshakeTest, TheDialectWordOfTheReplyIsNotCompared)
{
  for (const char *word : {kDialectHalvern, "Zzzzzzz"}) {
    WireClient client(m_port);
    expectPacket(client);
    client.sendPacket(wire::helloReply(word, 1, 6, "client"));
    EXPECT_EQ(expectPacket(client), "QINF") << word;
    client.sendPacket(wire::info(0, 0, 100, 100, 1, 1));
    EXPECT_EQ(expectPacket(client), "CIAK");
    runUntil([&] { return m_acceptedEvents > 0; });
    const std::unique_ptr<ClientProxy> proxy = m_listener->getNextClient();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(typeid(*proxy), typeid(ClientProxy1_6));
    m_acceptedEvents = 0;
  }
}

TEST_F(ClientHandshakeTest, ANameThatIsNoComputerNameIsRefusedAndLoggedEscaped)
{
  const std::string names[] = {"evil\nINFO: forged line", "", "two words", "tab\there", "-edge"};
  for (const std::string &name : names) {
    WireClient client(m_port);
    expectPacket(client);
    client.sendPacket(wire::helloReply(kDialectQuillet, 1, 6, name));
    EXPECT_EQ(expectPacket(client), "EBAD") << name;
    EXPECT_TRUE(expectClosed(client));
  }
  EXPECT_TRUE(m_log.contains("client name \"evil\\x0aINFO: forged line\" is not a valid computer name"));
  for (const QString &line : m_log.linesWith("evil")) {
    EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
  }
}

TEST_F(ClientHandshakeTest, ScreenInfoWithoutAnAreaIsRefusedAtOnce)
{
  const struct
  {
    int width, height;
  } sizes[] = {{0, 1080}, {1920, 0}, {-1920, 1080}, {1920, -1}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    WireClient client(m_port);
    expectPacket(client);
    client.sendPacket(wire::helloReply(kDialectQuillet, 1, 6, "client"));
    EXPECT_EQ(expectPacket(client), "QINF");
    client.sendPacket(wire::info(0, 0, size.width, size.height, 10, 10));
    EXPECT_EQ(expectPacket(client), "EBAD");
    EXPECT_TRUE(expectClosed(client)) << "closed well before the handshake's time-out";
  }
  EXPECT_EQ(m_acceptedEvents, 0);
  EXPECT_TRUE(m_log.contains("protocol error from client \"client\": unusable screen information"));
}

TEST_F(ClientHandshakeTest, ScreenInfoSentRightBehindTheReplyIsRead)
{
  WireClient client(m_port);
  expectPacket(client);
  client.sendRaw(WireClient::packet(wire::helloReply(kDialectQuillet, 1, 6, "eager")) +
                 WireClient::packet(wire::info(0, 0, 100, 100, 1, 1)));
  EXPECT_EQ(expectPacket(client), "QINF");
  EXPECT_EQ(expectPacket(client), "CIAK");
  EXPECT_TRUE(runUntil([&] { return m_acceptedEvents == 1; }));
  std::unique_ptr<ClientProxy> proxy(m_listener->getNextClient());
  ASSERT_TRUE(proxy);
}

TEST_F(ClientHandshakeTest, HandshakedClientsAreHandedOutInOrder)
{
  WireClient first(m_port);
  WireClient second(m_port);
  handshake(first, 6, "first");
  ASSERT_TRUE(runUntil([&] { return m_acceptedEvents == 1; }));
  handshake(second, 6, "second");
  ASSERT_TRUE(runUntil([&] { return m_acceptedEvents == 2; }));
  std::unique_ptr<ClientProxy> a(m_listener->getNextClient());
  std::unique_ptr<ClientProxy> b(m_listener->getNextClient());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->getName(), "first");
  EXPECT_EQ(b->getName(), "second");
  EXPECT_EQ(m_listener->getNextClient(), nullptr);
}

TEST_F(ClientHandshakeTest, AQueuedClientThatDisconnectsIsRemovedAndItsSocketClosed)
{
  WireClient leaving(m_port);
  WireClient staying(m_port);
  handshake(leaving, 2, "leaving");
  handshake(staying, 2, "staying");
  ASSERT_TRUE(runUntil([&] { return m_acceptedEvents == 2; }));
  leaving.close();
  ASSERT_TRUE(runUntil([&] { return m_log.contains("client \"leaving\" has disconnected"); }));
  runFor(0.1);
  std::unique_ptr<ClientProxy> next(m_listener->getNextClient());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->getName(), "staying");
  EXPECT_EQ(m_listener->getNextClient(), nullptr);
}

TEST_F(ClientHandshakeTest, DestroyingTheListenerClosesEveryConnection)
{
  WireClient silent(m_port);
  WireClient halfway(m_port);
  WireClient queued(m_port);
  expectPacket(silent);
  expectPacket(halfway);
  halfway.sendPacket(wire::helloReply(kDialectQuillet, 1, 6, "halfway"));
  EXPECT_EQ(expectPacket(halfway), "QINF");
  handshake(queued, 3, "queued");
  ASSERT_TRUE(runUntil([&] { return m_acceptedEvents == 1; }));
  m_listener.reset();
  for (WireClient *client : {&silent, &halfway, &queued}) {
    EXPECT_TRUE(expectClosed(*client, 5.0));
  }
}

TEST_F(ClientHandshakeTest, AProxyDeletedAfterAForcedCloseClosesItsConnection)
{
  WireClient client(m_port);
  ClientProxy *proxy = connect(client, 6);
  ASSERT_NE(proxy, nullptr);
  proxy->close(kMsgCClose);
  // The harness held the only owner.
  m_taken.clear();
  EXPECT_EQ(expectPacket(client), "CBYE");
  EXPECT_TRUE(expectClosed(client));
}

// Connections that hold their handshake slots cannot lock others out, nor can a newcomer push out
// a connection that is making progress: over its address's limit a new connection closes the one of
// that address that has gone the longest without a step (arrival, answer to the hello), and only
// one that has gone at least the grace without it; else the newcomer itself is closed.
TEST_F(ClientHandshakeTest, ANewConnectionOverItsAddressLimitClosesOnlyOneThatStalled)
{
  const struct
  {
    const char *name;
    bool stalled;         // whether the grace passes before the newcomer comes
    std::size_t answered; // how many of the first ones answer the hello, after the grace
    int closed;           // which of the four goes, or -1 when the newcomer goes
  } cases[] = {
      {"all stalled", true, 0, 0},
      {"the oldest answered since", true, 1, 1},
      {"the two oldest answered since", true, 2, 2},
      {"all fresh", false, 0, -1},
      {"all answered since", true, 4, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto gone = [this] { return m_log.linesWith("new client disconnected").size(); };
    const qsizetype goneBefore = gone();
    {
      std::vector<std::unique_ptr<WireClient>> held;
      for (std::size_t i = 0; i < ClientListener::kMaxPendingPerAddress; ++i) {
        held.push_back(std::make_unique<WireClient>(m_port, "127.0.0.1"));
        expectPacket(*held.back());
      }
      // Another address's connection does not count against this one's limit.
      WireClient other(m_port, "127.0.0.2");
      expectPacket(other);
      if (c.stalled) {
        runFor(ClientListener::kStallGrace + 0.1);
      }
      for (std::size_t i = 0; i < c.answered; ++i) {
        held[i]->sendPacket(wire::helloReply(kDialectQuillet, 1, 6, "early"));
        EXPECT_EQ(expectPacket(*held[i]), "QINF");
      }
      WireClient newcomer(m_port, "127.0.0.1");
      if (c.closed < 0) {
        EXPECT_TRUE(expectClosed(newcomer));
        EXPECT_TRUE(newcomer.pending().empty()) << "a refused newcomer is sent no hello";
      } else {
        EXPECT_EQ(expectPacket(newcomer).substr(0, 7), kDialectQuillet);
        EXPECT_TRUE(expectClosed(*held[static_cast<std::size_t>(c.closed)]));
      }
      for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(static_cast<int>(i) == c.closed || !held[i]->isClosed()) << i;
      }
      EXPECT_FALSE(other.isClosed());
      for (std::size_t i = 0; i < c.answered; ++i) {
        held[i]->sendPacket(wire::info(0, 0, 1920, 1080, 10, 10));
        EXPECT_EQ(expectPacket(*held[i]), "CIAK") << i;
      }
    }
    // The next case starts once the server has seen every unfinished connection of this one go.
    // The four, the other and the newcomer, less the one closed to make room and those answered.
    const auto unfinished = static_cast<qsizetype>(ClientListener::kMaxPendingPerAddress + 1 - c.answered);
    EXPECT_TRUE(runUntil([&] { return gone() >= goneBefore + unfinished; }));
  }
  EXPECT_TRUE(
      m_log.contains("too many connections in their handshake from 127.0.0.1, closing its longest stalled"));
  EXPECT_TRUE(m_log.contains(
      "too many connections in their handshake, none stalled, closing a new one from 127.0.0.1"));
}

// When every slot is taken, a new connection from any address closes the connection that has gone
// the longest without a step, whatever its address and however much it has sent: not the oldest
// when that one has answered the hello since, nor a connection that sent the start of its answer.
TEST_F(ClientHandshakeTest, ANewConnectionOverTheOverallLimitClosesTheLongestStalled)
{
  const auto accepting = [&] { return m_log.linesWith("opening new socket").size(); };
  std::vector<std::unique_ptr<WireClient>> held;
  // Three at a time, as many as the listen queue takes; each address holds fewer than its limit.
  constexpr std::size_t kPerAddress = ClientListener::kMaxPendingPerAddress - 1;
  while (held.size() < ClientListener::kMaxPendingHandshakes) {
    const qsizetype before = accepting();
    const std::size_t batch = std::min<std::size_t>(3, ClientListener::kMaxPendingHandshakes - held.size());
    for (std::size_t i = 0; i < batch; ++i) {
      const std::string source = "127.0.1." + std::to_string(1 + held.size() / kPerAddress);
      held.push_back(std::make_unique<WireClient>(m_port, source.c_str()));
    }
    ASSERT_TRUE(runUntil([&] { return accepting() >= before + static_cast<qsizetype>(batch); }))
        << held.size();
  }
  // The second sends most of its answer, byte by byte, which is no step.
  const std::string answer = WireClient::packet(wire::helloReply(kDialectQuillet, 1, 6, "slow"));
  held[1]->sendRaw(answer.substr(0, answer.size() - 1));
  runFor(ClientListener::kStallGrace + 0.1);
  // The oldest makes a step.
  expectPacket(*held[0]);
  held[0]->sendPacket(wire::helloReply(kDialectQuillet, 1, 6, "early"));
  EXPECT_EQ(expectPacket(*held[0]), "QINF");

  std::vector<std::unique_ptr<WireClient>> newcomers;
  for (int i = 0; i < 3; ++i) {
    newcomers.push_back(std::make_unique<WireClient>(m_port, ("127.0.2." + std::to_string(i + 1)).c_str()));
    EXPECT_EQ(expectPacket(*newcomers.back()).substr(0, 7), kDialectQuillet) << i;
  }
  // The second, third and fourth are gone, in that order, and nothing else.
  for (std::size_t i = 1; i <= 3; ++i) {
    EXPECT_TRUE(expectClosed(*held[i])) << i;
  }
  EXPECT_FALSE(held[0]->isClosed());
  for (std::size_t i = 4; i < held.size(); ++i) {
    ASSERT_FALSE(held[i]->isClosed()) << i;
  }
  EXPECT_TRUE(
      m_log.contains("too many connections in their handshake, closing the longest stalled from 127.0.1.1"));
  held[0]->sendPacket(wire::info(0, 0, 1920, 1080, 10, 10));
  EXPECT_EQ(expectPacket(*held[0]), "CIAK");
}

TEST_F(ClientHandshakeTest, APeerThatClosesAtOnceFreesItsSlotAtOnce)
{
  // Each goes one of three ways: its end is read, writing the hello to it fails, or (gone before
  // it could be accepted) the accept fails.
  const auto gone = [this] {
    return static_cast<std::size_t>(m_log.linesWith("new client disconnected").size() +
                                    m_log.linesWith("error communicating with new client").size() +
                                    m_log.linesWith("error accepting connection").size());
  };
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "closed");
    const std::size_t before = gone();
    for (std::size_t i = 0; i < ClientListener::kMaxPendingHandshakes; ++i) {
      const qsizetype accepted = m_log.linesWith("opening new socket").size();
      {
        WireClient peer(m_port);
        if (reset) {
          const linger now{1, 0};
          ::setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &now, sizeof(now));
        }
      }
      // Accepted once it is gone (and the listen queue stays short).
      ASSERT_TRUE(runUntil([&] { return m_log.linesWith("opening new socket").size() > accepted; })) << i;
    }
    EXPECT_TRUE(runUntil([&] { return gone() == before + ClientListener::kMaxPendingHandshakes; }));
  }
  EXPECT_FALSE(m_log.contains("too many connections")) << "every slot was freed when its peer went";
}

TEST_F(ClientHandshakeTest, AListenerOnAnAddressInUseFailsToStart)
{
  NetworkAddress address("127.0.0.1", m_port);
  address.resolve();
  EXPECT_THROW(ClientListener(
                   address, std::make_unique<TCPSocketFactory>(&m_events, &m_multiplexer, settingsTlsPaths()),
                   &m_events, SecurityLevel::PlainText),
               SocketAddressInUseException);
  // The first listener still serves.
  WireClient client(m_port);
  EXPECT_EQ(expectPacket(client).substr(0, 7), kDialectQuillet);
}

TEST_F(ClientHandshakeTest, ADialectSettingThatNamesNoDialectLeavesTheEventLoop)
{
  m_server.m_throwOnDialect = true;
  WireClient client(m_port);
  EXPECT_THROW(runUntil([] { return false; }, 5.0), InvalidProtocolException);
  EXPECT_TRUE(client.isClosed() || expectClosed(client, 5.0));
}

class HandshakeTimeLimitTest : public ListenerHarness
{
protected:
  // Thirty seconds of the handshake become 0.3 s.
  void SetUp() override { startListener(0.01); }
};

TEST_F(HandshakeTimeLimitTest, TheLimitIsThirtySecondsFromTheAccept)
{
  WireClient client(m_port);
  expectPacket(client);
  bool asked = false;
  for (const auto &request : m_events.m_requests) {
    asked = asked || (request.m_oneShot && request.m_seconds == 30.0 && request.m_target != nullptr);
  }
  EXPECT_TRUE(asked);
}

TEST_F(HandshakeTimeLimitTest, TheHelloReplyMustComeWithinTenSeconds)
{
  WireClient client(m_port);
  expectPacket(client);
  const std::vector<double> periods = m_events.periodsFor(nullptr, true);
  EXPECT_NE(std::find(periods.begin(), periods.end(), ClientListener::kReplyTimeout), periods.end());
  EXPECT_EQ(ClientListener::kReplyTimeout, 10.0);
}

TEST_F(HandshakeTimeLimitTest, AClientThatSendsNothingIsDroppedWithoutAMessage)
{
  WireClient client(m_port);
  expectPacket(client);
  EXPECT_TRUE(expectClosed(client));
  EXPECT_TRUE(client.pending().empty());
  EXPECT_TRUE(m_log.contains("new client is unresponsive"));
}

TEST_F(HandshakeTimeLimitTest, AClientThatNeverSendsItsScreenInfoIsDroppedOnTheSameClock)
{
  WireClient client(m_port);
  expectPacket(client);
  const std::size_t timersBeforeReply = m_events.m_requests.size();
  client.sendPacket(wire::helloReply(kDialectQuillet, 1, 0, "client"));
  EXPECT_EQ(expectPacket(client), "QINF");
  // The reply starts no clock of its own (a 1.0 proxy has no heartbeat).
  EXPECT_EQ(m_events.m_requests.size(), timersBeforeReply);
  EXPECT_TRUE(expectClosed(client));
  EXPECT_TRUE(m_log.contains("new client is unresponsive"));
  EXPECT_EQ(m_listener->getNextClient(), nullptr);
}

} // namespace
