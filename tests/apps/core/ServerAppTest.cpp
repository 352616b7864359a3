// The server-mode application's life cycle in-process: reset and suspend
// with the quits and reports that must not get lost.
#include "core/ServerApp.h"
#include "net/IpcSend.h"
#include "net/SocketMultiplexer.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/ExitEventData.h"
#include "settings/Settings.h"
#include "support/LogTestEnvironment.h"
#include "support/LoopbackPort.h"
#include "support/TemporarySettings.h"

#include "QtTestSupport.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

class TestServerApp : public ServerApp
{
public:
  using ServerApp::ServerApp;
  void makeMultiplexer() { m_socketMultiplexer = std::make_unique<SocketMultiplexer>(); }
};

class ServerAppTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qtApplication();
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_core_app_tests");
    Settings::setValue(Settings::Core::ComputerName, QStringLiteral("s"));
    Settings::setValue(Settings::Core::Interface, QStringLiteral("127.0.0.1"));
    m_port = freeLoopbackPort();
    Settings::setValue(Settings::Core::Port, m_port);
    Settings::setValue(Settings::Security::TlsEnabled, false);
    Settings::setValue(QStringLiteral("server/externalConfig"), true);
    Settings::setValue(QStringLiteral("server/externalConfigFile"), m_settings.path("server.conf"));
    Settings::setValue(QStringLiteral("computer_s/name"), QStringLiteral("s"));
    QFile layout(m_settings.path("server.conf"));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write("section: links\nend\n");
    brimlock::setIpcSendHandler([this](const QString &key, const QString &value) {
      std::lock_guard lock(m_mutex);
      m_reports.push_back((key + "=" + value).toStdString());
    });
  }

  void TearDown() override
  {
    brimlock::setIpcSendHandler({});
    m_settings.tearDown();
  }

  // Runs the application on its core thread; a watchdog ends a core that
  // would otherwise run for ever with code 99.
  int run(ServerApp &app)
  {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      if (!done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) {
        m_events.addEvent(
            Event(brimlock::EventTypes::Quit, nullptr, nullptr, Event::NoFlags, new ExitEventData(99)));
      }
    });
    QThread thread;
    app.run(thread);
    EXPECT_TRUE(thread.wait(60000));
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    done.notify_one();
    watchdog.join();
    return app.exitCode();
  }

  std::vector<std::string> reports()
  {
    std::lock_guard lock(m_mutex);
    return m_reports;
  }

  // Whether a TCP connection to the listen port succeeds within 10 s.
  bool listens() const
  {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(m_port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
      ::close(fd);
      if (connected) {
        return true;
      }
      QThread::msleep(50);
    }
    return false;
  }

  TemporarySettings m_settings;
  int m_port = 0;
  EventQueue m_events;
  std::mutex m_mutex;
  std::vector<std::string> m_reports;
};

TEST_F(ServerAppTest, AQuitArrivingWhileAResetClosesTheServerStillEndsTheCore)
{
  ServerApp app(&m_events, QStringLiteral("tolvane-core"));
  m_events.addEvent(Event(brimlock::EventTypes::ServerAppResetServer, m_events.getSystemTarget()));
  m_events.addEvent(Event(brimlock::EventTypes::Quit));

  EXPECT_EQ(run(app), 0) << "99: the quit was swallowed by the wait for the clients";
  const std::vector<std::string> got = reports();
  EXPECT_EQ(std::count(got.begin(), got.end(), "connectionState=Listening"), 2) << "started, reset";
}

TEST_F(ServerAppTest, AResetAfterAReloadListensOnTheSettingsAddress)
{
  ServerApp app(&m_events, QStringLiteral("tolvane-core"));
  m_events.addEvent(Event(brimlock::EventTypes::ServerAppReloadConfig, m_events.getSystemTarget()));
  m_events.addEvent(Event(brimlock::EventTypes::ServerAppResetServer, m_events.getSystemTarget()));
  QThread thread;
  app.run(thread);
  auto listening = [this] {
    const std::vector<std::string> got = reports();
    return std::count(got.begin(), got.end(), "connectionState=Listening");
  };
  for (int wait = 0; wait < 200 && listening() < 2; ++wait) {
    QThread::msleep(50);
  }
  EXPECT_EQ(listening(), 2) << "started, reset";
  EXPECT_TRUE(listens()) << "the listener the reset opened";
  app.quit();
  ASSERT_TRUE(thread.wait(60000));
  EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(ServerAppTest, ASuspendReportsThatTheServerNoLongerListens)
{
  static TestServerApp *s_app = nullptr;
  TestServerApp app(&m_events, QStringLiteral("tolvane-core"));
  s_app = &app;
  app.setByeFunc([](int code) { throw std::runtime_error("bye " + std::to_string(code)); });
  const int code = app.runInner([]() -> int {
    s_app->initApp();
    s_app->makeMultiplexer();
    if (!s_app->startServer()) {
      return 1;
    }
    s_app->handleSuspend();
    const bool stopped = s_app->state() == ServerApp::ServerAppState::Initialized;
    s_app->handleSuspend();
    s_app->handleResume();
    const bool restarted = s_app->state() == ServerApp::ServerAppState::Started;
    s_app->cleanupServer();
    return stopped && restarted ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(reports(), (std::vector<std::string>{"connectionState=Listening", "connectionState=Disconnected",
                                                 "connectionState=Listening"}));
}

} // namespace
