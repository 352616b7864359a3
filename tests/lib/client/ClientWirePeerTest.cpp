// The client connection against the wire peer standing in for a server, over
// loopback: the hello and its reply, the hand-shake, refusals, time-outs and a
// silent server.

#include "ClientWirePeerFixture.h"

#include "runtime/BrimlockException.h"

TEST_F(ClientWirePeerTest, HelloIsAnsweredInTheServersDialectAndVersion)
{
  struct Case
  {
    std::string word;
    int minor;
    int agreed;
  };
  const std::vector<Case> cases = {
      {"Quillet", 8, 8},
      {"HALVERN", 9, 8},
      {"Halvern", 7, 7},
      {"quillet", 6, 6},
  };
  int peer = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word + " 1." + std::to_string(c.minor));
    connectAs(++peer);
    hello(peer, c.word, 1, c.minor);
    EXPECT_FALSE(m_server->waitFor(helloReply(peer, c.word, c.agreed, "laptop")).isEmpty());
    finishHandshake(peer);
    EXPECT_TRUE(m_client->isConnected());
    m_server->command(QString("close %1").arg(peer));
    ASSERT_TRUE(waitForClientEvent());
    EXPECT_EQ(m_clientEvents, std::vector<std::string>{"disconnected"});
    m_clientEvents.clear();
  }
  EXPECT_EQ(m_ipc.values("connectionState").size(), static_cast<int>(cases.size()));
  EXPECT_EQ(m_ipc.values("connectionState").front(), "Connecting");
}

TEST_F(ClientWirePeerTest, UnusableHelloFailsTheAttempt)
{
  struct Case
  {
    std::string word;
    int major;
    int minor;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"Quillet", 1, 5, IncompatibleClientException(1, 5).what()},
      {"Quillet", 2, 0, IncompatibleClientException(2, 0).what()},
      {"Foobarx", 1, 8, "got invalid hello message from server"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.failure);
    // A server of its own for each case: the wire peer may mistake a new
    // connection for one it dropped and close it too.
    m_server = std::make_unique<WirePeerServer>([this] { pumpOnce(); });
    m_client->setServerAddress(NetworkAddress("127.0.0.1", m_server->listen()));
    connectAs(1);
    hello(1, c.word, c.major, c.minor);
    ASSERT_TRUE(waitForClientEvent());
    EXPECT_EQ(m_clientEvents, std::vector<std::string>{"failed: " + c.failure});
    m_clientEvents.clear();
    EXPECT_FALSE(m_server->waitFor("dropped 1").isEmpty());
    EXPECT_FALSE(m_client->isConnecting());
  }
}

TEST_F(ClientWirePeerTest, ServerThatNeverGreetsTimesOut)
{
  connectAs(1);
  ASSERT_TRUE(waitForClientEvent());
  EXPECT_EQ(m_clientEvents, std::vector<std::string>{"failed: Timed out"});
  EXPECT_TRUE(logContains("connection timed out"));
  EXPECT_FALSE(m_server->waitFor("dropped 1").isEmpty());
}

TEST_F(ClientWirePeerTest, UnknownClientIsReportedAsRefused)
{
  connectAs(1);
  hello(1);
  m_server->command("send 1 kMsgEUnknown");
  ASSERT_TRUE(waitForClientEvent());
  EXPECT_EQ(m_clientEvents, std::vector<std::string>{"refused: server refused client with our name"});
  EXPECT_EQ(m_ipc.values("connectionRefused"), QList<QString>{"UnknownClient"});
  EXPECT_FALSE(m_client->isConnected());
}

// A server of this system refuses a name that is no computer name as a protocol error ("EBAD"),
// giving no reason: the client names its own name's fault, with the rule, when that is the cause
// (a settings file edited by hand can hold such a name), and calls it a refused name.
TEST_F(ClientWirePeerTest, AProtocolErrorRefusalNamesAnInvalidOwnNameWithTheRule)
{
  using brimlock::core::ConnectionFailure;
  m_client.reset();
  struct Case
  {
    std::string name;
    ConnectionFailure failure;
    int ruleLines;
  };
  const std::vector<Case> cases = {
      {std::string(300, 'n'), ConnectionFailure::NameRefused, 1},
      // A Mac's default name, with its curly apostrophe and blanks.
      {"Jane\u2019s MacBook Pro", ConnectionFailure::NameRefused, 1},
      {"laptop", ConnectionFailure::ProtocolError, 0},
  };
  int peer = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Client client(&m_events, c.name, NetworkAddress("127.0.0.1", m_port),
                  std::make_unique<TCPSocketFactory>(&m_events, &m_multiplexer, settingsTlsPaths()),
                  m_computer.get());
    client.connect(0);
    ++peer;
    ASSERT_FALSE(m_server->waitFor(QString("connected %1").arg(peer)).isEmpty());
    hello(peer);
    m_server->command(QString("send %1 kMsgEBad").arg(peer));
    ASSERT_TRUE(waitForClientEvent());
    ASSERT_EQ(m_failures.size(), 1u);
    EXPECT_EQ(m_failures.front(), c.failure);
    EXPECT_EQ(countLog("the server refused this computer's name"), c.ruleLines);
    EXPECT_EQ(
        countLog("a computer name has 1 to 255 letters (A to Z, a to z), digits, \"_\", \"-\" or \".\""),
        c.ruleLines);
    m_clientEvents.clear();
    m_failures.clear();
    std::lock_guard lock(m_logMutex);
    m_logLines.clear();
  }
}

TEST_F(ClientWirePeerTest, SilentServerIsLeftAfterTheKeepAlive)
{
  connectAs(1);
  hello(1);
  // A keep-alive period of 100 ms: dead after 300 ms without "CALV".
  finishHandshake(1, QString("0x%1,100").arg(0x48415254, 0, 16));
  ASSERT_TRUE(waitForClientEvent());
  EXPECT_EQ(m_clientEvents, std::vector<std::string>{"failed: server is not responding"});
  EXPECT_EQ(m_backEnd->calls().back(), "disable");
  EXPECT_FALSE(m_server->waitFor("event 1 (StreamInputShutdown|SocketDisconnected)").isEmpty());
}

TEST_F(ClientWirePeerTest, InputFromTheServerReachesTheComputer)
{
  connectAs(1);
  hello(1);
  finishHandshake(1);
  m_backEnd->takeCalls();
  m_server->command("send 1 kMsgCEnter 300 200 1 0");
  m_server->command("send 1 kMsgDKeyDown 0x61 0 38 en");
  m_server->command("send 1 kMsgDKeyUp 0x61 0 38");
  ASSERT_TRUE(pumpUntil([&] { return m_backEnd->calls().size() >= 4; }));
  EXPECT_EQ(m_backEnd->takeCalls(),
            (std::vector<std::string>{"mouseMove 300,200", "enter",
                                      "keyDown id=0x0061 mask=0x0000 button=38 lang=en", "keyUp button=38"}));
  EXPECT_FALSE(m_server->waitFor("packet 1 4 434e4f50").isEmpty());
}

TEST_F(ClientWirePeerTest, NoServerListeningFailsTheAttempt)
{
  m_client->setServerAddress(NetworkAddress("127.0.0.1", freeLoopbackPort()));
  m_client->connect(0);
  ASSERT_TRUE(waitForClientEvent());
  ASSERT_EQ(m_clientEvents.size(), 1u);
  EXPECT_EQ(m_clientEvents[0].rfind("failed: ", 0), 0u);
  EXPECT_EQ(m_failures, std::vector{brimlock::core::ConnectionFailure::Refused});
  EXPECT_FALSE(m_client->isConnecting());
}

TEST_F(ClientWirePeerTest, ConnectWhileConnectedDoesNothing)
{
  connectAs(1);
  m_client->connect(0);
  hello(1);
  finishHandshake(1);
  pumpFor(0.2);
  EXPECT_TRUE(m_clientEvents.empty());
  EXPECT_EQ(m_ipc.values("connectionState").size(), 1);
}

// A suspend reports a lost connection only when there was one: reporting an
// idle or connecting client as lost would make the application schedule a
// second restart beside the one it has.
TEST_F(ClientWirePeerTest, SuspendReportsOnlyALostConnectionAndResumeTakesUpTheAttempt)
{
  void *computer = m_computer->getEventTarget();
  auto suspend = [&] { m_events.addEvent(Event(brimlock::EventTypes::ComputerSuspend, computer)); };
  auto resume = [&] { m_events.addEvent(Event(brimlock::EventTypes::ComputerResume, computer)); };

  // Idle: nothing to report, nothing to take up.
  suspend();
  pumpFor(0.2);
  EXPECT_TRUE(m_clientEvents.empty());
  m_client->connect(0);
  EXPECT_FALSE(m_client->isConnecting()) << "no attempt while suspended";
  resume();
  ASSERT_FALSE(m_server->waitFor("connected 1").isEmpty()) << "the attempt asked for while suspended";

  // Connecting: the attempt ends quietly and starts again on resume.
  suspend();
  pumpFor(0.2);
  EXPECT_TRUE(m_clientEvents.empty());
  resume();
  ASSERT_FALSE(m_server->waitFor("connected 2").isEmpty());

  // Connected: the loss is reported, and resume connects again. (A server
  // of its own: the wire peer may close a new connection together with one
  // it dropped a moment before.)
  suspend();
  pumpFor(0.2);
  m_server = std::make_unique<WirePeerServer>([this] { pumpOnce(); });
  m_client->setServerAddress(NetworkAddress("127.0.0.1", m_server->listen()));
  resume();
  ASSERT_FALSE(m_server->waitFor("connected 1").isEmpty());
  hello(1);
  finishHandshake(1);
  suspend();
  ASSERT_TRUE(waitForClientEvent());
  EXPECT_EQ(m_clientEvents, std::vector<std::string>{"disconnected"});
  resume();
  ASSERT_FALSE(m_server->waitFor("connected 2").isEmpty());
}

namespace {

// The record of ClipboardGrabbed: clipboard id (u8), sequence number (u32 at byte 4).
void *grabRecord(ClipboardID id)
{
  auto *record = static_cast<uint8_t *>(std::calloc(1, 8));
  record[0] = id;
  return record;
}

QString optionList(std::initializer_list<std::pair<const char *, uint32_t>> options)
{
  QStringList words;
  for (const auto &[code, value] : options) {
    const uint32_t packed = (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                            (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
    words << QString("0x%1").arg(packed, 0, 16) << QString::number(value);
  }
  return words.join(',');
}

} // namespace

class ClientClipboardTest : public ClientWirePeerTest
{
protected:
  void connectWithOptions(const QString &options)
  {
    m_backEnd->m_clipboardText = "copied here";
    connectAs(1);
    hello(1);
    finishHandshake(1, options);
  }

  void grab()
  {
    m_events.addEvent(
        Event(brimlock::EventTypes::ClipboardGrabbed, m_computer->getEventTarget(), grabRecord(0)));
  }
};

TEST_F(ClientClipboardTest, LocalClipboardGoesToTheServerAtOnceWhenThePointerIsAway)
{
  connectWithOptions("-");
  grab();
  EXPECT_FALSE(m_server->waitFor("packet 1 9 43434c500000000000").isEmpty()) << "CCLP 0, sequence 0";
  EXPECT_FALSE(m_server->waitFor("clipboard 1 0 0 11 [0-9a-f]+").isEmpty());
}

TEST_F(ClientClipboardTest, LocalClipboardWaitsForTheLeaveWhileThePointerIsHere)
{
  connectWithOptions("-");
  m_server->command("send 1 kMsgCEnter 1 1 7 0");
  EXPECT_FALSE(m_server->waitFor("packet 1 4 434e4f50").isEmpty());
  grab();
  EXPECT_FALSE(m_server->waitFor("packet 1 9 43434c500000000007").isEmpty()) << "CCLP 0, sequence 7";
  m_server->command("send 1 kMsgCNoop");
  EXPECT_FALSE(m_server->waitFor("packet 1 4 434e4f50").isEmpty());
  EXPECT_FALSE(logContains("sending clipboard 0 seqnum")) << "no data before the leave";

  m_server->command("send 1 kMsgCLeave");
  EXPECT_FALSE(m_server->waitFor("clipboard 1 0 7 11 [0-9a-f]+").isEmpty());
}

TEST_F(ClientClipboardTest, NoClipboardIsSentWhenTheServerAllowsNone)
{
  connectWithOptions(optionList({{"CLSZ", 0}, {"CLPS", 1}}));
  EXPECT_TRUE(
      logContains("clipboard sharing is disabled because the server set the maximum clipboard size to 0"));
  grab();
  m_server->command("send 1 kMsgCNoop");
  EXPECT_FALSE(m_server->waitFor("packet 1 4 434e4f50").isEmpty());
  EXPECT_FALSE(logContains("sending clipboard 0"));
}

TEST_F(ClientClipboardTest, RelativeMovesReturnTheCursorWhereItLeft)
{
  connectWithOptions(optionList({{"MDLT", 1}}));
  m_backEnd->takeCalls();
  m_server->command("send 1 kMsgCEnter 5 5 1 0");
  m_server->command("send 1 kMsgDMouseRelMove 90 180");
  m_server->command("send 1 kMsgCLeave");
  m_server->command("send 1 kMsgCEnter 5 5 2 0");
  ASSERT_TRUE(pumpUntil([&] { return m_backEnd->calls().size() >= 6; }));
  // Entered at the position saved when the hand-shake ended, and again where it left.
  const std::vector<std::string> calls = m_backEnd->takeCalls();
  EXPECT_EQ(calls[0], "mouseMove 10,20");
  EXPECT_EQ(calls[2], "mouseRelativeMove 90,180");
  EXPECT_EQ(calls[4], "mouseMove 100,200");
}

// The word a server greets with is its own text: a control byte in it cannot
// end the log line early.
TEST_F(ClientWirePeerTest, UnknownDialectWordIsLoggedEscaped)
{
  connectAs(1);
  m_server->command("send 1 kMsgHello hex:0a414243444546 1 8");
  ASSERT_TRUE(waitForClientEvent());
  EXPECT_EQ(m_clientEvents, std::vector<std::string>{"failed: got invalid hello message from server"});
  EXPECT_TRUE(logContains("hello back received with protocol: '\\x0aABCDEF'"));
}
