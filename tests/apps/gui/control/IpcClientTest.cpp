#include "gui/base/GuiVersion.h"
#include "gui/control/CoreIpcClient.h"
#include "gui/control/DaemonIpcClient.h"

#include "GuiTestSupport.h"
#include "support/TemporarySettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using brimlock::gui::ipcVersionText;
using brimlock::gui::ipc::CoreIpcClient;
using brimlock::gui::ipc::DaemonIpcClient;
using brimlock::gui::ipc::IpcClient;

namespace {

// Each test has its own folder for the local sockets, so the fixed socket names meet only the
// fake servers of that test.
class IpcClientTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_gui_tests");
    qputenv("TMPDIR", m_settings.path(QString()).toUtf8());
  }
  void TearDown() override { m_settings.tearDown(); }

  // A core client connected to a fake core server that greets it.
  void connectCore(FakeLineServer &server, CoreIpcClient &client)
  {
    ASSERT_TRUE(server.isListening());
    QSignalSpy connected(&client, &IpcClient::connected);
    client.connectToServer();
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }));
    ASSERT_TRUE(server.lines().contains("hello=" + ipcVersionText()));
  }

  TemporarySettings m_settings;
  LogCapture m_log;
};

using Command = std::pair<QString, QString>;

std::vector<Command> commandsOf(const QSignalSpy &spy)
{
  std::vector<Command> commands;
  for (const QList<QVariant> &arguments : spy) {
    commands.emplace_back(arguments.at(0).toString(), arguments.at(1).toString());
  }
  return commands;
}

TEST_F(IpcClientTest, CoreLinesBecomeCommandsWhateverTheReadsCut)
{
  struct Case
  {
    const char *name;
    std::vector<QByteArray> writes;
    std::vector<Command> expected;
  } cases[] = {
      {"one line", {"connectionState=Connected\n"}, {{"connectionState", "Connected"}}},
      {"two lines in one read",
       {"retryIn=3\nconnectedClients=a,b\n"},
       {{"retryIn", "3"}, {"connectedClients", "a,b"}}},
      {"one line in three reads", {"peerFin", "gerprint=AB:", "CD\n"}, {{"peerFingerprint", "AB:CD"}}},
      {"no argument", {"connectedClients\n"}, {{"connectedClients", ""}}},
      {"only the text between the first two equals signs", {"a=b=c\n"}, {{"a", "b"}}},
      {"UTF-8 split inside a character",
       {QByteArray("unrecognisedClient=b\xC3"), QByteArray("\xA4r\n")},
       {{"unrecognisedClient", QString::fromUtf8("b\xC3\xA4r")}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeLineServer server(QStringLiteral("tolvane-core"));
    CoreIpcClient client(nullptr);
    connectCore(server, client);
    QSignalSpy commands(&client, &CoreIpcClient::commandReceived);
    for (const QByteArray &bytes : c.writes) {
      FakeLineServer::sendRaw(server.client(), bytes);
      // Let each piece arrive by itself.
      pumpFor(30);
    }
    ASSERT_TRUE(waitFor([&] { return commands.count() >= static_cast<int>(c.expected.size()); }));
    pumpFor(50);
    EXPECT_EQ(commandsOf(commands), c.expected);
  }
}

TEST_F(IpcClientTest, GreetingAnswers)
{
  struct Case
  {
    const char *name;
    QStringList answers; // sent by the server after the greeting
    bool connected;      // connected was emitted
    bool mismatch;       // versionMismatch was emitted
    bool failed;         // connectionFailed was emitted
  } cases[] = {
      {"hello with a version", {"hello=1.0.1+abcdef01"}, true, false, false},
      {"version mismatch", {"versionMismatch=0.9+00000000"}, false, true, false},
      {"hello without a version", {"hello"}, false, false, true},
      {"refused", {"error=missing version"}, false, false, true},
      {"reports before the answer are ignored", {"connectionState=Listening", "hello=x"}, true, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeLineServer server(QStringLiteral("tolvane-core"));
    server.setHandler([&c](QLocalSocket *socket, const QString &line) {
      if (line.startsWith("hello=")) {
        for (const QString &answer : c.answers) {
          FakeLineServer::send(socket, answer);
        }
      }
    });
    CoreIpcClient client(nullptr);
    QSignalSpy connected(&client, &IpcClient::connected);
    QSignalSpy mismatch(&client, &IpcClient::versionMismatch);
    QSignalSpy failed(&client, &IpcClient::connectionFailed);
    QSignalSpy commands(&client, &CoreIpcClient::commandReceived);
    client.connectToServer();
    ASSERT_TRUE(waitFor([&] { return connected.count() + mismatch.count() + failed.count() > 0; }));
    pumpFor(100);
    EXPECT_EQ(connected.count(), c.connected ? 1 : 0);
    EXPECT_EQ(mismatch.count(), c.mismatch ? 1 : 0);
    EXPECT_EQ(failed.count(), c.failed ? 1 : 0);
    EXPECT_EQ(commands.count(), 0);
    EXPECT_EQ(client.isConnected(), !c.failed);
    EXPECT_EQ(server.connections(), 1) << "a refused greeting is not tried again";

    // A core of another version can still be asked to stop.
    client.sendStop();
    if (c.failed) {
      pumpFor(100);
      EXPECT_FALSE(server.lines().contains("stop"));
    } else {
      EXPECT_TRUE(server.waitForLine("stop"));
    }
  }
}

TEST_F(IpcClientTest, AMissingServerIsTriedTenTimesThenReportedOnce)
{
  CoreIpcClient client(nullptr);
  QSignalSpy failed(&client, &IpcClient::connectionFailed);
  client.connectToServer();
  ASSERT_TRUE(waitFor([&] { return failed.count() > 0; }));
  pumpFor(700);
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(client.state(), IpcClient::Unconnected);
  EXPECT_EQ(m_log.count("core ipc client failed to connect: "), 10);
  EXPECT_EQ(m_log.count("core ipc client retrying connection, attempt: "), 9);
  EXPECT_EQ(m_log.count("core ipc client failed to connect after 10 attempts"), 1);
}

TEST_F(IpcClientTest, AServerThatComesUpDuringTheAttemptsIsReached)
{
  CoreIpcClient client(nullptr);
  QSignalSpy connected(&client, &IpcClient::connected);
  QSignalSpy failed(&client, &IpcClient::connectionFailed);
  client.connectToServer();
  ASSERT_TRUE(waitFor([&] { return m_log.count("retrying connection, attempt: 2") == 1; }));
  FakeLineServer server(QStringLiteral("tolvane-core"));
  ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }));
  EXPECT_EQ(failed.count(), 0);

  // A second series while connected starts afresh on a new connection.
  client.connectToServer();
  ASSERT_TRUE(waitFor([&] { return connected.count() == 2; }));
  EXPECT_EQ(server.connections(), 2);
}

TEST_F(IpcClientTest, AnUnansweredGreetingTimesOut)
{
  FakeLineServer server(QStringLiteral("tolvane-daemon"));
  server.setHandler([](QLocalSocket *, const QString &) {});
  DaemonIpcClient client(nullptr);
  client.setGreetingTimeout(200);
  QSignalSpy failed(&client, &IpcClient::connectionFailed);
  client.connectToServer();
  ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
  EXPECT_EQ(client.state(), IpcClient::Unconnected);
  // The next series is not refused as "already connecting".
  client.connectToServer();
  EXPECT_TRUE(server.waitForConnections(2));
  EXPECT_EQ(m_log.count("already connecting"), 0);
}

TEST_F(IpcClientTest, ABrokenLinkIsReportedOnceAndNotRetriedBehindTheOwnersBack)
{
  FakeLineServer server(QStringLiteral("tolvane-core"));
  CoreIpcClient client(nullptr);
  connectCore(server, client);
  QSignalSpy connected(&client, &IpcClient::connected);
  QSignalSpy failed(&client, &IpcClient::connectionFailed);
  server.client()->abort();
  ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
  pumpFor(1200);
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(connected.count(), 0);
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(client.state(), IpcClient::Unconnected);
}

TEST_F(IpcClientTest, ByeEndsTheLinkAndDropsTheRestOfItsRead)
{
  FakeLineServer server(QStringLiteral("tolvane-core"));
  CoreIpcClient client(nullptr);
  connectCore(server, client);
  QSignalSpy commands(&client, &CoreIpcClient::commandReceived);
  QSignalSpy shutdown(&client, &IpcClient::serverShutdown);
  QSignalSpy failed(&client, &IpcClient::connectionFailed);
  FakeLineServer::sendRaw(server.client(), "retryIn=1\nbye\nretryIn=2\nretry");
  ASSERT_TRUE(waitFor([&] { return shutdown.count() == 1; }));
  pumpFor(100);
  EXPECT_EQ(commandsOf(commands), (std::vector<Command>{{"retryIn", "1"}}));
  EXPECT_EQ(failed.count(), 0);
  EXPECT_EQ(client.state(), IpcClient::Unconnected);

  // The next connection starts with a clean line.
  connectCore(server, client);
  FakeLineServer::sendRaw(server.client(), "In=3\n");
  ASSERT_TRUE(waitFor([&] { return commands.count() == 2; }));
  EXPECT_EQ(commandsOf(commands).back(), Command("In", "3"));
}

TEST_F(IpcClientTest, APartialLineOfABrokenLinkIsNotPutBeforeTheNextGreeting)
{
  FakeLineServer server(QStringLiteral("tolvane-core"));
  CoreIpcClient client(nullptr);
  connectCore(server, client);
  FakeLineServer::sendRaw(server.client(), "connectionSt");
  pumpFor(50);
  server.client()->abort();
  QSignalSpy failed(&client, &IpcClient::connectionFailed);
  ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
  connectCore(server, client);
}

TEST_F(IpcClientTest, NothingIsSentBeforeTheGreetingIsAnswered)
{
  FakeLineServer server(QStringLiteral("tolvane-daemon"));
  server.setHandler([](QLocalSocket *, const QString &) {});
  DaemonIpcClient client(nullptr);
  client.connectToServer();
  ASSERT_TRUE(waitFor([&] { return !server.lines().isEmpty(); }));
  client.sendStartProcess();
  pumpFor(100);
  EXPECT_EQ(server.lines(), QStringList{"hello=" + ipcVersionText()});
  EXPECT_EQ(m_log.count("daemon cannot send command, ipc client not connected"), 1);
}

TEST_F(IpcClientTest, ServiceCommandsAndLogPathAnswers)
{
  FakeLineServer server(QStringLiteral("tolvane-daemon"));
  DaemonIpcClient client(nullptr);
  QSignalSpy connected(&client, &IpcClient::connected);
  QSignalSpy logPaths(&client, &DaemonIpcClient::logPathReceived);
  client.connectToServer();
  ASSERT_TRUE(waitFor([&] { return connected.count() == 1; }));

  client.sendLogLevel("DEBUG");
  client.sendConfigFile("/home/u/settings.conf");
  client.sendStartProcess();
  client.sendStopProcess();
  client.sendClearSettings();
  client.requestLogPath();
  ASSERT_TRUE(server.waitForLine("logPath"));
  EXPECT_EQ(server.lines().mid(1), (QStringList{"logLevel=DEBUG", "configFile=/home/u/settings.conf", "start",
                                                "stop", "clearSettings", "logPath"}));

  FakeLineServer::sendRaw(server.client(), "ok\nlogPath\nlogPath=/a=b\nlogPath=/var/log/d.log\n");
  ASSERT_TRUE(waitFor([&] { return logPaths.count() == 1; }));
  pumpFor(50);
  ASSERT_EQ(logPaths.count(), 1);
  EXPECT_EQ(logPaths.at(0).at(0).toString(), "/var/log/d.log");
}

TEST_F(IpcClientTest, AServerOfAnotherUserIsRefused)
{
  FakeLineServer server(QStringLiteral("tolvane-core"));
  CoreIpcClient client(nullptr);
  // Nobody runs this test as user 4242, so the server belongs to someone else.
  client.setAllowedUsers({4242});
  QSignalSpy failed(&client, &IpcClient::connectionFailed);
  client.connectToServer();
  ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
  pumpFor(100);
  EXPECT_TRUE(server.lines().isEmpty()) << "the greeting went to another user's server";
  EXPECT_EQ(m_log.count("core ipc server belongs to another user"), 1);
}

} // namespace
