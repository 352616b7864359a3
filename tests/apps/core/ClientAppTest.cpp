// The client-mode application: its server list, its retry delays, and its
// retries against the wire peer standing in for servers, with a recording
// back end for the local computer.

#include "core/ClientApp.h"
#include "computer/Computer.h"
#include "net/FingerprintDatabase.h"
#include "net/SecureUtils.h"
#include "runtime/DisplayException.h"
#include "runtime/EventQueue.h"
#include "runtime/ILogOutputter.h"
#include "runtime/Log.h"
#include "settings/Settings.h"
#include "support/IpcRecorder.h"
#include "support/LogTestEnvironment.h"
#include "support/LoopbackPort.h"
#include "support/RecordingInjectionComputer.h"
#include "support/ScaledEventQueue.h"
#include "support/TemporarySettings.h"
#include "support/WirePeerServer.h"

#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

std::atomic<int> g_byeCode{-1};

void recordBye(int code)
{
  g_byeCode = code;
}

// A client application whose computer is a recording back end; the first
// starts may be made to fail as the platform can.
class TestClientApp : public ClientApp
{
public:
  using ClientApp::ClientApp;

  std::unique_ptr<brimlock::Computer> createComputer() override
  {
    const size_t call = m_createCalls++;
    if (call < m_failures.size()) {
      m_failures[call]();
    }
    return std::make_unique<brimlock::Computer>(std::make_unique<RecordingInjectionComputer>(getEvents()),
                                                getEvents());
  }

  std::vector<std::function<void()>> m_failures;
  std::atomic<size_t> m_createCalls{0};
};

// Keeps every log line, from any thread.
class LogLines : public ILogOutputter
{
public:
  void open(const QString &) override {}
  void close() override {}
  bool write(LogLevel::Level, const QString &message) override
  {
    std::lock_guard lock(m_mutex);
    m_lines.append(message.section(QStringLiteral("] "), 1));
    return true;
  }
  int count(const QString &text) const
  {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_lines.filter(text).size());
  }

private:
  mutable std::mutex m_mutex;
  QStringList m_lines;
};

} // namespace

class ClientAppTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qtApplication();
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_core_app_tests");
    Settings::setValue(Settings::Security::TlsEnabled, false);
    Settings::setValue(Settings::Core::ComputerName, QStringLiteral("laptop"));
    g_byeCode = -1;
    m_app.setByeFunc(&recordBye);
    Log::getInstance()->setFilter(LogLevel::Level::Debug);
    Log::getInstance()->insert(&m_lines);
  }

  void TearDown() override
  {
    stop();
    Log::getInstance()->remove(&m_lines);
    Log::getInstance()->setFilter(LogLevel::Level::Info);
    m_settings.tearDown();
  }

  // Runs the main loop on a core thread of its own until stop.
  void run()
  {
    m_core = std::thread([this] { m_exitCode = m_app.mainLoop(); });
  }

  void stop()
  {
    if (m_core.joinable()) {
      m_events.waitForReady();
      m_app.quit();
      m_core.join();
    }
  }

  int logCount(const QString &text) const { return m_lines.count(text); }

  void setServers(const QStringList &hosts)
  {
    Settings::setValue(Settings::Client::RemoteHost, hosts.join(','));
    m_app.parseArgs();
  }

  QString loopback(int port) const { return QString("127.0.0.1:%1").arg(port); }

  // Greets as a 1.8 server and ends the hand-shake with the options given.
  void serve(WirePeerServer &server, int peer, const QString &options = "-")
  {
    server.command(QString("send %1 kMsgHello Quillet 1 8").arg(peer));
    server.command(QString("send %1 kMsgCResetOptions").arg(peer));
    server.command(QString("send %1 kMsgDSetOptions %2").arg(peer).arg(options));
  }

  PrivateTempDir m_temp;
  TemporarySettings m_settings;
  LogLines m_lines;
  IpcRecorder m_ipc;
  ScaledEventQueue m_events;
  TestClientApp m_app{&m_events, QStringLiteral("tolvane-core")};
  std::thread m_core;
  int m_exitCode = -1;
};

TEST_F(ClientAppTest, ServerListIsReadFromTheSetting)
{
  Settings::setValue(Settings::Core::Port, 24810);
  Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("127.0.0.1, localhost:24900,, ,  "));
  m_app.parseArgs();
  ASSERT_EQ(m_app.serverAddresses().size(), 2u);
  EXPECT_EQ(m_app.serverAddresses()[0].getPort(), 24810);
  EXPECT_EQ(m_app.serverAddresses()[1].getPort(), 24900);
  EXPECT_EQ(m_app.serverAddresses()[1].getHostname(), "localhost");
  EXPECT_EQ(logCount("configured 2 server address(es)"), 1);
  EXPECT_EQ(g_byeCode, -1);
}

TEST_F(ClientAppTest, UnusableServerListsEndTheStart)
{
  struct Case
  {
    QString remoteHost;
    QString message;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1, 127.0.0.1:99999", "Try `tolvane-core --help' for more information."},
      // No server listens on port 0: refused as the server refuses it, not retried for ever.
      {"127.0.0.1:0", "tolvane-core: invalid port"},
      {"127.0.0.1, [::1]:0", "tolvane-core: invalid port"},
      {" , ,", "no valid server addresses specified"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.remoteHost.toStdString());
    g_byeCode = -1;
    TestClientApp app(&m_events, QStringLiteral("tolvane-core"));
    app.setByeFunc(&recordBye);
    Settings::setValue(Settings::Client::RemoteHost, c.remoteHost);
    const int before = logCount(c.message);
    app.parseArgs();
    EXPECT_EQ(g_byeCode, 1);
    EXPECT_EQ(logCount(c.message), before + 1);
  }
}

TEST_F(ClientAppTest, NoServersConfiguredEndsTheFirstStart)
{
  m_app.parseArgs();
  EXPECT_TRUE(m_app.serverAddresses().empty());
  EXPECT_THROW(m_app.startClient(), std::runtime_error);
}

TEST_F(ClientAppTest, RetryDelaysGrowWithTheDynamicInterval)
{
  const std::vector<std::pair<uint32_t, double>> table = {
      {0, 1},    {299, 1},  {300, 5},  {359, 5},   {360, 10},  {389, 10},  {390, 30},
      {409, 30}, {410, 60}, {419, 60}, {420, 120}, {429, 120}, {430, 300}, {100000, 300},
  };
  for (const auto &[count, delay] : table) {
    EXPECT_EQ(ClientApp::retryDelay(true, count), delay) << count;
    EXPECT_EQ(ClientApp::retryDelay(false, count), 1.0) << count;
  }
}

TEST_F(ClientAppTest, ThreeServersOnlyTheThirdListening)
{
  WirePeerServer server([] {});
  const int port = server.listen();
  ASSERT_NE(port, 0);
  const int deadA = freeLoopbackPort();
  const int deadB = freeLoopbackPort();
  setServers({loopback(deadA), loopback(deadB), loopback(port)});
  run();

  ASSERT_FALSE(server.waitFor("connected 1").isEmpty());
  serve(server, 1);
  ASSERT_TRUE(waitUntil([&] { return m_ipc.values("connectionState").contains("Connected"); }, 30000));
  EXPECT_EQ(logCount("trying next server in list"), 2);
  EXPECT_EQ(logCount("switching to server 3 of 3"), 1);
  EXPECT_EQ(m_ipc.values("retryIn"), (QList<QString>{"1", "1"}));

  // After a lost connection the next attempt starts again at the first server.
  const QString firstServer = QString("connecting to '127.0.0.1': %1").arg(loopback(deadA));
  const int attemptsOnFirst = logCount(firstServer);
  server.command("close 1");
  ASSERT_TRUE(waitUntil([&] { return m_ipc.values("connectionState").contains("Disconnected"); }, 30000));
  ASSERT_TRUE(waitUntil([&] { return logCount(firstServer) > attemptsOnFirst; }, 30000));
  ASSERT_FALSE(server.waitFor("connected 2").isEmpty());
}

TEST_F(ClientAppTest, ServerThatNeverGreetsIsTriedAgain)
{
  WirePeerServer server([] {});
  setServers({loopback(server.listen())});
  run();
  ASSERT_FALSE(server.waitFor("connected 1").isEmpty());
  ASSERT_TRUE(waitUntil([&] { return logCount("failed to connect to server: Timed out") >= 1; }, 30000));
  ASSERT_FALSE(server.waitFor("connected 2").isEmpty());
  EXPECT_GE(m_ipc.values("retryIn").size(), 1);
  EXPECT_EQ(m_ipc.values("retryIn").front(), "1");
}

// A server that greets and answers but never ends its hand-shake is left
// after the hand-shake's time limit (30 s, run here in 1.5 s), and the next
// server is tried.
TEST_F(ClientAppTest, ServerThatNeverEndsItsHandshakeIsLeftForTheNext)
{
  m_events.m_scale = 0.05;
  m_events.m_scaledFrom = 30.0;
  WirePeerServer stuck([] {});
  WirePeerServer next([] {});
  setServers({loopback(stuck.listen()), loopback(next.listen())});
  run();
  ASSERT_FALSE(stuck.waitFor("connected 1").isEmpty());
  stuck.command("send 1 kMsgHello Quillet 1 8");
  stuck.command("send 1 kMsgCResetOptions");
  stuck.command("send 1 kMsgCKeepAlive");

  ASSERT_FALSE(next.waitFor("connected 1").isEmpty());
  EXPECT_EQ(logCount("server did not finish the hand-shake within 30 seconds"), 1);
  EXPECT_EQ(
      logCount(
          "failed to connect to server=server did not finish the hand-shake, trying next server in list"),
      1);
  ASSERT_FALSE(stuck.waitFor("dropped 1").isEmpty());
  serve(next, 1);
  ASSERT_TRUE(waitUntil([&] { return m_ipc.values("connectionState").contains("Connected"); }, 30000));
}

TEST_F(ClientAppTest, RefusedClientIsReportedAndTriedAgain)
{
  WirePeerServer server([] {});
  setServers({loopback(server.listen())});
  run();
  ASSERT_FALSE(server.waitFor("connected 1").isEmpty());
  server.command("send 1 kMsgHello Quillet 1 8");
  server.command("send 1 kMsgEUnknown");
  ASSERT_TRUE(waitUntil([&] { return !m_ipc.values("connectionRefused").isEmpty(); }, 30000));
  EXPECT_EQ(m_ipc.values("connectionRefused"), QList<QString>{"UnknownClient"});
  ASSERT_FALSE(server.waitFor("connected 2").isEmpty());
  EXPECT_EQ(logCount("failed to connect to server: server refused client with our name"), 1);
}

TEST_F(ClientAppTest, SilentServerIsLeftAndTriedAgain)
{
  WirePeerServer server([] {});
  setServers({loopback(server.listen())});
  run();
  ASSERT_FALSE(server.waitFor("connected 1").isEmpty());
  // A keep-alive period of 100 ms: the server is dead after 300 ms without "CALV".
  serve(server, 1, QString("0x%1,100").arg(0x48415254, 0, 16));
  ASSERT_TRUE(waitUntil([&] { return logCount("server is dead") == 1; }, 30000));
  ASSERT_FALSE(server.waitFor("connected 2").isEmpty());
  EXPECT_EQ(m_ipc.values("connectionState").count("Connected"), 1);
}

// A start made by the retry timer that fails must schedule the next one, or
// the client would never try again.
TEST_F(ClientAppTest, FailedStartFromTheRetryTimerIsRetried)
{
  WirePeerServer server([] {});
  setServers({loopback(server.listen())});
  m_app.m_failures = {
      [] { throw X11DisplayUnavailableException(QStringLiteral("display is asleep")); },
      [] { throw DisplayOpenFailureException(QStringLiteral("display went away")); },
  };
  run();
  ASSERT_FALSE(server.waitFor("connected 1").isEmpty());
  EXPECT_EQ(m_app.m_createCalls, 3u);
  EXPECT_EQ(logCount("failed to start client"), 1);
  EXPECT_EQ(g_byeCode, -1);
}

TEST_F(ClientAppTest, FailedFirstStartEndsTheProcess)
{
  setServers({loopback(freeLoopbackPort())});
  m_app.m_failures = {[] { throw DisplayOpenFailureException(QStringLiteral("no display")); }};
  run();
  ASSERT_TRUE(waitUntil([&] { return g_byeCode == 1; }));
}

namespace {

// A TLS server on loopback that finishes the TLS handshake with every client and then closes the
// connection without a hello, as a server that turns a client away looks from the client.
class ClosingTlsServer
{
public:
  explicit ClosingTlsServer(const QString &certificate)
  {
    m_listener = listenOnLoopback(m_port);
    EXPECT_GE(m_listener, 0);
    m_context = SSL_CTX_new(TLS_server_method());
    const QByteArray path = certificate.toUtf8();
    EXPECT_EQ(SSL_CTX_use_certificate_chain_file(m_context, path.constData()), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(m_context, path.constData(), SSL_FILETYPE_PEM), 1);
    m_thread = std::thread([this] {
      while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0) {
          continue;
        }
        const int link = ::accept(m_listener, nullptr, nullptr);
        if (link < 0) {
          continue;
        }
        SSL *ssl = SSL_new(m_context);
        SSL_set_fd(ssl, link);
        if (SSL_accept(ssl) == 1) {
          ++m_secured;
        }
        SSL_free(ssl);
        ::close(link);
      }
    });
  }
  ~ClosingTlsServer()
  {
    m_stop = true;
    m_thread.join();
    SSL_CTX_free(m_context);
    ::close(m_listener);
  }
  ClosingTlsServer(const ClosingTlsServer &) = delete;
  ClosingTlsServer &operator=(const ClosingTlsServer &) = delete;

  int port() const { return m_port; }
  int secured() const { return m_secured; }

private:
  int m_listener = -1;
  int m_port = 0;
  SSL_CTX *m_context = nullptr;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_secured{0};
  std::thread m_thread;
};

} // namespace

// A TLS server that ends the link after TLS and before its hello (what a server that turns the
// client away looks like from here) is named as such in the log, like every other failure, and
// the GUI is told why at each attempt. While its certificate is not trusted here, that is why.
TEST_F(ClientAppTest, ServerThatClosesAfterTlsIsSaidToHaveClosedBeforeTheHandshake)
{
  const QString certificate = m_temp.path() + "/tls.pem";
  brimlock::generatePemSelfSignedCert(certificate, 2048);
  Settings::setValue(Settings::Security::TlsEnabled, true);
  Settings::setValue(Settings::Security::Certificate, certificate);

  ClosingTlsServer server(certificate);
  setServers({loopback(server.port())});
  run();
  ASSERT_TRUE(waitUntil([&] { return !m_ipc.values("connectionFailed").isEmpty(); }, 30000));
  EXPECT_EQ(m_ipc.values("connectionFailed").front(), "Untrusted");

  // The person trusts the server; the next attempts get as far as the server lets them.
  FingerprintDatabase trusted;
  trusted.addTrusted(brimlock::pemFileFingerprint(certificate, QCryptographicHash::Sha256));
  ASSERT_TRUE(trusted.write(Settings::tlsTrustedServersDb()));
  ASSERT_TRUE(
      waitUntil([&] { return m_ipc.values("connectionFailed").contains("ClosedBeforeHandshake"); }, 30000));
  m_ipc.clear();
  const QString line =
      "failed to connect to server: the server closed the connection before the handshake finished";
  ASSERT_TRUE(waitUntil([&] { return m_ipc.values("connectionFailed").size() >= 2; }, 30000));
  EXPECT_GE(logCount(line), 2);
  EXPECT_GE(server.secured(), 2);
  EXPECT_GE(logCount("connected to secure socket"), 2);
  EXPECT_EQ(logCount("disconnected from server"), 0);
  const QList<QString> failures = m_ipc.values("connectionFailed");
  ASSERT_GE(failures.size(), 2);
  EXPECT_EQ(failures.count("ClosedBeforeHandshake"), failures.size());
  EXPECT_FALSE(m_ipc.values("connectionState").contains("Disconnected"));
}

// How a server ends one attempt, and what the client says of it.
struct FailedAttempt
{
  const char *name;
  std::function<void(WirePeerServer &)> server;
  const char *reason;  // the value of "connectionFailed"
  const char *logLine; // the start of the application's log line
};

class ClientAppFailureTest : public ClientAppTest, public ::testing::WithParamInterface<FailedAttempt>
{
};

// Each failed attempt tells the GUI why by name, whatever stopped it on the server's side.
TEST_P(ClientAppFailureTest, TheGuiIsToldWhyTheAttemptFailed)
{
  WirePeerServer server([] {});
  setServers({loopback(server.listen())});
  run();
  ASSERT_FALSE(server.waitFor("connected 1").isEmpty());
  GetParam().server(server);
  ASSERT_TRUE(waitUntil([&] { return !m_ipc.values("connectionFailed").isEmpty(); }, 30000));
  EXPECT_EQ(m_ipc.values("connectionFailed").front(), GetParam().reason);
  EXPECT_TRUE(waitUntil([&] { return logCount(GetParam().logLine) >= 1; }, 30000));
  EXPECT_FALSE(m_ipc.values("connectionState").contains("Disconnected"));
}

const char *const kClosedLine =
    "failed to connect to server: the server closed the connection before the handshake finished";

INSTANTIATE_TEST_SUITE_P(
    Servers, ClientAppFailureTest,
    ::testing::Values(FailedAttempt{"ClosesBeforeItsHello", [](WirePeerServer &s) { s.command("close 1"); },
                                    "ClosedBeforeHandshake", kClosedLine},
                      FailedAttempt{"ClosesAfterItsHello",
                                    [](WirePeerServer &s) {
                                      s.command("send 1 kMsgHello Quillet 1 8");
                                      ASSERT_FALSE(s.waitFor("packet 1 .*").isEmpty());
                                      s.command("close 1");
                                    },
                                    "ClosedBeforeHandshake", kClosedLine},
                      FailedAttempt{"NeverGreets", [](WirePeerServer &) {}, "TimedOut",
                                    "failed to connect to server: Timed out"},
                      FailedAttempt{"DoesNotKnowTheName",
                                    [](WirePeerServer &s) {
                                      s.command("send 1 kMsgHello Quillet 1 8");
                                      s.command("send 1 kMsgEUnknown");
                                    },
                                    "NameRefused",
                                    "failed to connect to server: server refused client with our name"},
                      FailedAttempt{"HasTheNameConnectedAlready",
                                    [](WirePeerServer &s) {
                                      s.command("send 1 kMsgHello Quillet 1 8");
                                      s.command("send 1 kMsgEBusy");
                                    },
                                    "AlreadyConnected", "failed to connect to server: "},
                      FailedAttempt{"SpeaksVersionTwo",
                                    [](WirePeerServer &s) { s.command("send 1 kMsgHello Quillet 2 0"); },
                                    "IncompatibleVersion", "failed to connect to server: "}),
    [](const ::testing::TestParamInfo<FailedAttempt> &info) { return std::string(info.param.name); });

// Attempts that never reach a server say why too, at every attempt: a name that does not
// resolve (".invalid" never does) and a port where nothing listens.
TEST_F(ClientAppTest, AttemptsThatNeverReachAServerTellTheGuiWhy)
{
  setServers({"no-such-host.invalid", loopback(freeLoopbackPort())});
  run();
  ASSERT_TRUE(waitUntil([&] { return m_ipc.values("connectionFailed").size() >= 4; }, 30000));
  const QList<QString> failures = m_ipc.values("connectionFailed");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(failures.at(i), i % 2 == 0 ? "HostNotFound" : "Refused") << i;
  }
}
