#include "core/CoreIpcServer.h"
#include "core/CoreVersion.h"
#include "core/DaemonIpcServer.h"
#include "net/IpcSend.h"
#include "support/FileMode.h"
#include "support/LogTestEnvironment.h"
#include "support/QtPrinters.h"

#include "QtTestSupport.h"
#include "support/IpcTestClient.h"

#include <gtest/gtest.h>

#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using brimlock::core::ipcVersionText;
using brimlock::core::ipc::CoreIpcServer;
using brimlock::core::ipc::DaemonIpcServer;
using brimlock::core::ipc::IpcServer;

namespace {

const QString kCoreSocket = QStringLiteral("tolvane-core");

class CoreIpcServerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qtApplication();
    m_server = std::make_unique<CoreIpcServer>(nullptr);
    m_server->listen();
    ASSERT_TRUE(m_server->isListening());
  }

  std::unique_ptr<IpcTestClient> connectClient()
  {
    auto client = std::make_unique<IpcTestClient>(true);
    EXPECT_TRUE(client->connectTo(kCoreSocket));
    return client;
  }

  std::unique_ptr<IpcTestClient> greetedClient()
  {
    auto client = connectClient();
    EXPECT_EQ(client->greet(ipcVersionText()), QStringLiteral("hello=%1").arg(ipcVersionText()));
    return client;
  }

  // Reports posted as other components post them: through ipcSendToClient, delivered by the
  // main thread's event loop.
  void report(const QString &key, const QString &value)
  {
    ipcSendToClient(key, value);
    QCoreApplication::processEvents();
  }

  PrivateTempDir m_tmp;
  std::unique_ptr<CoreIpcServer> m_server;
};

TEST_F(CoreIpcServerTest, GreetingWithTheSameVersionIsAnsweredWithTheCoresVersion)
{
  auto client = connectClient();
  EXPECT_EQ(client->greet(ipcVersionText()), "hello=" + ipcVersionText());
}

TEST_F(CoreIpcServerTest, GreetingWithAnotherVersionIsAMismatchAndLeavesTheClientUngreeted)
{
  struct Case
  {
    const char *version;
  } cases[] = {{"0.9.0+deadbeef"}, {""}, {"1.0.1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    auto client = connectClient();
    EXPECT_EQ(client->greet(QString::fromUtf8(c.version)), "versionMismatch=" + ipcVersionText());
    client->send(QStringLiteral("stop"));
    EXPECT_EQ(client->readLine(), "error");
  }
}

TEST_F(CoreIpcServerTest, GreetingWithoutVersionIsAnErrorAndClosesTheConnection)
{
  auto client = connectClient();
  client->send(QStringLiteral("hello"));
  EXPECT_EQ(client->readLine(), "error=missing version");
  EXPECT_TRUE(client->waitClosed());
}

TEST_F(CoreIpcServerTest, NoopIsAnsweredOkBeforeAndAfterTheGreeting)
{
  auto client = connectClient();
  client->send(QStringLiteral("noop"));
  EXPECT_EQ(client->readLine(), "ok");
  client->greet(ipcVersionText());
  client->sendRaw("noop\nnoop\n");
  EXPECT_EQ(client->readLine(), "ok");
  EXPECT_EQ(client->readLine(), "ok");
}

TEST_F(CoreIpcServerTest, StopFromAGreetedClientAnswersOkThenByeToEveryGreetedClientThenRequestsTheStop)
{
  int stops = 0;
  QObject::connect(m_server.get(), &IpcServer::stopProcessRequested, [&stops] { ++stops; });
  auto watcher = greetedClient();
  auto client = greetedClient();
  client->send(QStringLiteral("stop"));
  EXPECT_EQ(client->readLine(), "ok");
  EXPECT_EQ(client->readLine(), "bye");
  EXPECT_EQ(watcher->readLine(), "bye");
  EXPECT_EQ(stops, 1);
}

TEST_F(CoreIpcServerTest, CommandsFromAClientThatHasNotGreetedAreRefused)
{
  int stops = 0;
  QObject::connect(m_server.get(), &IpcServer::stopProcessRequested, [&stops] { ++stops; });
  auto client = connectClient();
  for (const char *line : {"stop", ""}) {
    client->send(QString::fromUtf8(line));
    EXPECT_EQ(client->readLine(), "error") << line;
  }
  EXPECT_EQ(stops, 0);
}

TEST_F(CoreIpcServerTest, UnknownCommandsFromAGreetedClientGetNoReply)
{
  int stops = 0;
  QObject::connect(m_server.get(), &IpcServer::stopProcessRequested, [&stops] { ++stops; });
  auto client = greetedClient();
  client->sendRaw("STOP\n\nnoop\n");
  EXPECT_EQ(client->readLine(), "ok");
  EXPECT_EQ(stops, 0);
}

TEST_F(CoreIpcServerTest, ALineSplitAcrossTwoWritesIsHandledAsOneLine)
{
  int stops = 0;
  QObject::connect(m_server.get(), &IpcServer::stopProcessRequested, [&stops] { ++stops; });
  auto client = connectClient();
  const QByteArray greeting = "hello=" + ipcVersionText().toUtf8() + "\n";
  client->sendRaw(greeting.left(4));
  EXPECT_FALSE(client->hasLineWithin(200));
  client->sendRaw(greeting.mid(4));
  EXPECT_EQ(client->readLine(), "hello=" + ipcVersionText());

  client->sendRaw("st");
  EXPECT_FALSE(client->hasLineWithin(200));
  client->send(QStringLiteral("noop")); // not a line of its own: "stnoop" is unknown
  client->sendRaw("stop\n");
  EXPECT_EQ(client->readLine(), "ok");
  EXPECT_EQ(client->readLine(), "bye");
  EXPECT_EQ(stops, 1);
}

TEST_F(CoreIpcServerTest, AClientSendingAnEndlessLineIsDisconnected)
{
  auto client = greetedClient();
  client->sendRaw(QByteArray(IpcServer::kMaxLineLength + 1024, 'x'));
  EXPECT_TRUE(client->waitClosed());
}

TEST_F(CoreIpcServerTest, ReportsWithoutAGuiAreReplayedInOrderAfterTheGreetingAndOnlyOnce)
{
  report(QStringLiteral("connectionState"), QStringLiteral("Listening"));
  report(QStringLiteral("connectedClients"), QString());
  report(QStringLiteral("secureSocket"), QStringLiteral("TLSv1.3"));

  auto first = greetedClient();
  EXPECT_EQ(first->readLine(), "connectionState=Listening");
  EXPECT_EQ(first->readLine(), "connectedClients");
  EXPECT_EQ(first->readLine(), "secureSocket=TLSv1.3");

  auto second = greetedClient();
  EXPECT_FALSE(second->hasLineWithin(200));
}

TEST_F(CoreIpcServerTest, ReportsWaitForTheGreetingOfAConnectedClient)
{
  auto client = connectClient();
  report(QStringLiteral("connectionState"), QStringLiteral("Connecting"));
  EXPECT_FALSE(client->hasLineWithin(200));
  client->greet(QStringLiteral("0.0.0+00000000"));
  report(QStringLiteral("retryIn"), QStringLiteral("3"));
  EXPECT_FALSE(client->hasLineWithin(200));

  EXPECT_EQ(client->greet(ipcVersionText()), "hello=" + ipcVersionText());
  EXPECT_EQ(client->readLine(), "connectionState=Connecting");
  EXPECT_EQ(client->readLine(), "retryIn=3");
  report(QStringLiteral("connectionState"), QStringLiteral("Connected"));
  EXPECT_EQ(client->readLine(), "connectionState=Connected");
}

TEST_F(CoreIpcServerTest, ReportsFromAnotherThreadArriveInTheOrderTheyWerePosted)
{
  auto client = greetedClient();
  QThread *poster = QThread::create([] {
    for (int i = 0; i < 50; ++i) {
      ipcSendToClient(QStringLiteral("retryIn"), QString::number(i));
    }
  });
  poster->start();
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(client->readLine(), "retryIn=" + QString::number(i));
  }
  poster->wait();
  delete poster;
}

TEST_F(CoreIpcServerTest, TheQueueKeepsTheNewestValueOfAKeyAndStaysBounded)
{
  for (int i = 10; i > 0; --i) {
    report(QStringLiteral("retryIn"), QString::number(i));
  }
  report(QStringLiteral("connectionState"), QStringLiteral("Connecting"));
  report(QStringLiteral("retryIn"), QStringLiteral("0"));
  for (int i = 0; i < IpcServer::kMaxPendingMessages + 10; ++i) {
    report(QStringLiteral("key%1").arg(i), QStringLiteral("v"));
  }

  auto client = greetedClient();
  // Ten repeats of retryIn kept one entry; of the 76 distinct keys the oldest twelve fell out of
  // the bounded queue: connectionState, retryIn and key0 to key9.
  for (int i = 10; i < IpcServer::kMaxPendingMessages + 10; ++i) {
    ASSERT_EQ(client->readLine(), QStringLiteral("key%1=v").arg(i));
  }
  EXPECT_FALSE(client->hasLineWithin(200));
}

TEST_F(CoreIpcServerTest, TheQueueReplacesARepeatedKeyByItsNewestValueInProductionOrder)
{
  report(QStringLiteral("connectionState"), QStringLiteral("Connecting"));
  report(QStringLiteral("retryIn"), QStringLiteral("2"));
  report(QStringLiteral("retryIn"), QStringLiteral("1"));
  report(QStringLiteral("connectionState"), QStringLiteral("Disconnected"));

  auto client = greetedClient();
  EXPECT_EQ(client->readLine(), "retryIn=1");
  EXPECT_EQ(client->readLine(), "connectionState=Disconnected");
  EXPECT_FALSE(client->hasLineWithin(200));
}

TEST_F(CoreIpcServerTest, ReportsAreQueuedAgainOnceTheLastGreetedClientLeft)
{
  greetedClient().reset();
  ASSERT_TRUE(waitUntil([this] { return m_server->clientCount() == 0; }));
  report(QStringLiteral("connectionState"), QStringLiteral("Listening"));
  auto client = greetedClient();
  EXPECT_EQ(client->readLine(), "connectionState=Listening");
}

TEST_F(CoreIpcServerTest, ConnectionStateIsReportedByItsKeyName)
{
  auto client = greetedClient();
  ipcSendConnectionState(brimlock::core::ConnectionState::Listening);
  EXPECT_EQ(client->readLine(), "connectionState=Listening");
}

TEST_F(CoreIpcServerTest, TheSocketIsReachableByItsOwnerOnly)
{
  const QString path = m_tmp.path() + "/" + kCoreSocket;
  ASSERT_NE(fileMode(path), -1);
  EXPECT_EQ(fileMode(path) & 077, 0) << std::oct << fileMode(path);
}

TEST_F(CoreIpcServerTest, AConnectionFromAnotherUserIsRefused)
{
  m_server->setAllowedUser(geteuid() + 1);
  auto client = connectClient();
  client->send(QStringLiteral("noop"));
  EXPECT_TRUE(client->waitClosed());
  EXPECT_EQ(client->readLine(200), "<none>");
}

TEST_F(CoreIpcServerTest, ASecondServerLeavesTheSocketOfALiveOneAlone)
{
  CoreIpcServer second(nullptr);
  second.listen();
  EXPECT_FALSE(second.isListening());

  auto client = connectClient();
  client->send(QStringLiteral("noop"));
  EXPECT_EQ(client->readLine(), "ok");
}

TEST(CoreIpcServerListenTest, ASocketFileNobodyAnswersOnIsReplaced)
{
  qtApplication();
  PrivateTempDir tmp;
  const QByteArray path = QFile::encodeName(tmp.path() + "/" + kCoreSocket);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ::close(fd);

  CoreIpcServer server(nullptr);
  server.listen();
  ASSERT_TRUE(server.isListening());
  IpcTestClient client(true);
  ASSERT_TRUE(client.connectTo(kCoreSocket));
  client.send(QStringLiteral("noop"));
  EXPECT_EQ(client.readLine(), "ok");
}

class DaemonIpcServerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qtApplication();
    m_server = std::make_unique<DaemonIpcServer>(nullptr, QStringLiteral("/var/log/tolvane-daemon.log"));
    m_server->listen();
    ASSERT_TRUE(m_server->isListening());
    ASSERT_TRUE(m_client.connectTo(QStringLiteral("tolvane-daemon")));
    ASSERT_EQ(m_client.greet(ipcVersionText()), "hello=" + ipcVersionText());
  }

  PrivateTempDir m_tmp;
  std::unique_ptr<DaemonIpcServer> m_server;
  IpcTestClient m_client{true};
};

TEST_F(DaemonIpcServerTest, ArgumentCommandsPassTheWholeArgumentOn)
{
  QStringList configFiles;
  QObject::connect(m_server.get(), &IpcServer::configFileChanged,
                   [&configFiles](const QString &value) { configFiles << value; });
  QStringList levels;
  QObject::connect(m_server.get(), &IpcServer::logLevelChanged,
                   [&levels](const QString &value) { levels << value; });
  m_client.send(QStringLiteral("configFile=/home/me/odd=name.conf"));
  EXPECT_EQ(m_client.readLine(), "ok");
  m_client.send(QStringLiteral("logLevel=DEBUG"));
  EXPECT_EQ(m_client.readLine(), "ok");
  ASSERT_EQ(configFiles.count(), 1);
  EXPECT_EQ(configFiles.at(0), "/home/me/odd=name.conf");
  ASSERT_EQ(levels.count(), 1);
  EXPECT_EQ(levels.at(0), "DEBUG");
}

TEST_F(DaemonIpcServerTest, ArgumentCommandsWithoutArgumentAreErrors)
{
  QStringList configFiles;
  QObject::connect(m_server.get(), &IpcServer::configFileChanged,
                   [&configFiles](const QString &value) { configFiles << value; });
  QStringList levels;
  QObject::connect(m_server.get(), &IpcServer::logLevelChanged,
                   [&levels](const QString &value) { levels << value; });
  for (const char *line : {"configFile", "configFile=", "logLevel", "logLevel="}) {
    m_client.send(QString::fromUtf8(line));
    EXPECT_EQ(m_client.readLine(), "error") << line;
  }
  EXPECT_EQ(configFiles.count(), 0);
  EXPECT_EQ(levels.count(), 0);
}

TEST_F(DaemonIpcServerTest, ServiceCommandsEmitTheirSignalAndAnswer)
{
  int starts = 0;
  QObject::connect(m_server.get(), &IpcServer::startProcessRequested, [&starts] { ++starts; });
  int stops = 0;
  QObject::connect(m_server.get(), &IpcServer::stopProcessRequested, [&stops] { ++stops; });
  int clears = 0;
  QObject::connect(m_server.get(), &IpcServer::clearSettingsRequested, [&clears] { ++clears; });
  m_client.sendRaw("start\nstop\nclearSettings\nlogPath\n");
  EXPECT_EQ(m_client.readLine(), "ok");
  EXPECT_EQ(m_client.readLine(), "ok");
  EXPECT_EQ(m_client.readLine(), "ok");
  EXPECT_EQ(m_client.readLine(), "logPath=/var/log/tolvane-daemon.log");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(clears, 1);
}

} // namespace
