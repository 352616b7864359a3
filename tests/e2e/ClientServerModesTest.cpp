// Two core programs on loopback, one in server mode and one in client mode,
// each with its own folders and its own GUI link: the client connects, both
// report it, and a server that goes away is retried by the client.
#include "apps/core/IpcTestClient.h"
#include "core/CoreVersion.h"
#include "support/LoopbackPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One tolvane-core with a home, settings, state and temporary folder of its own.
class CoreProcess
{
public:
  CoreProcess()
  {
    for (const char *folder : {"tmp", "home", "config", "state"}) {
      EXPECT_TRUE(QDir(m_root.path()).mkpath(QString::fromUtf8(folder)));
    }
  }
  ~CoreProcess()
  {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(10000);
    }
  }

  QString path(const QString &name) const { return m_root.path() + "/" + name; }

  void write(const QString &name, const QByteArray &text)
  {
    QFile out(path(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text);
  }

  // Starts the mode and greets its IPC server as the GUI does.
  void start(const QString &mode)
  {
    QProcessEnvironment environment;
    environment.insert("PATH", qEnvironmentVariable("PATH"));
    environment.insert("TMPDIR", path("tmp"));
    environment.insert("HOME", path("home"));
    environment.insert("XDG_CONFIG_HOME", path("config"));
    environment.insert("XDG_STATE_HOME", path("state"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(TOLVANE_CORE_PATH), {mode, "-s", path("settings.conf")});
    ASSERT_TRUE(m_process.waitForStarted(30000));
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      m_ipc = std::make_unique<IpcTestClient>(false);
      if (m_ipc->connectTo(path("tmp/tolvane-core"))) {
        break;
      }
      ASSERT_LT(timer.elapsed(), 30000) << output();
      ASSERT_EQ(m_process.state(), QProcess::Running) << output();
      m_process.waitForFinished(50);
    }
    const QString reply = m_ipc->greet(brimlock::core::ipcVersionText());
    ASSERT_TRUE(reply.startsWith("hello=")) << reply.toStdString();
  }

  // Waits for the report line on the GUI link; the lines before it are kept.
  bool waitForReport(const QString &line)
  {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
      const QString next = m_ipc->readLine(1000);
      m_reports << next;
      if (next == line) {
        return true;
      }
    }
    ADD_FAILURE() << "no report " << line.toStdString()
                  << "; reports: " << m_reports.join(" | ").toStdString() << "\n"
                  << output();
    return false;
  }

  void stop()
  {
    m_ipc->send(QStringLiteral("stop"));
    EXPECT_TRUE(m_process.waitForFinished(30000));
    EXPECT_EQ(m_process.exitCode(), 0) << output();
  }

  std::string output()
  {
    m_log += m_process.readAll();
    return m_log.toStdString();
  }

private:
  QTemporaryDir m_root;
  QProcess m_process;
  std::unique_ptr<IpcTestClient> m_ipc;
  QStringList m_reports;
  QByteArray m_log;
};

class ClientServerModesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "tolvane_e2e_tests";
      static char *argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
    m_port = freeLoopbackPort();
    ASSERT_NE(m_port, 0);
    const QByteArray port = QByteArray::number(m_port);
    m_server.write("server.conf", "section: links\ns:\n  right = laptop\nlaptop:\n  left = s\nend\n");
    m_server.write("settings.conf", "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + port +
                                        "\n[security]\ntlsEnabled=false\n[server]\nexternalConfig=true\n"
                                        "externalConfigFile=" +
                                        m_server.path("server.conf").toUtf8() +
                                        "\n[computer_s]\nname=s\n[computer_laptop]\nname=laptop\n"
                                        "[log]\nlevel=DEBUG\n");
    m_client.write("settings.conf", "[core]\ncomputerName=laptop\n[security]\ntlsEnabled=false\n"
                                    "[client]\nremoteHost=127.0.0.1:" +
                                        port + "\n[log]\nlevel=DEBUG\n");
  }

  int m_port = 0;
  CoreProcess m_server;
  CoreProcess m_client;
};

TEST_F(ClientServerModesTest, ClientConnectsToTheServerAndComesBackAfterItLeaves)
{
  m_server.start("server");
  m_client.start("client");
  ASSERT_TRUE(m_client.waitForReport("connectionState=Connected"));

  // The server goes; the client reports it and keeps trying every second.
  m_server.stop();
  ASSERT_TRUE(m_client.waitForReport("connectionState=Disconnected"));
  ASSERT_TRUE(m_client.waitForReport("retryIn=1"));

  m_client.stop();
}

TEST_F(ClientServerModesTest, ClientUnknownToTheServerIsRefusedAndKeepsTrying)
{
  m_client.write("settings.conf", "[core]\ncomputerName=stranger\n[security]\ntlsEnabled=false\n"
                                  "[client]\nremoteHost=127.0.0.1:" +
                                      QByteArray::number(m_port) + "\n[log]\nlevel=DEBUG\n");
  m_server.start("server");
  m_client.start("client");
  ASSERT_TRUE(m_client.waitForReport("connectionRefused=UnknownClient"));
  ASSERT_TRUE(m_client.waitForReport("retryIn=1"));
  ASSERT_TRUE(m_client.waitForReport("connectionRefused=UnknownClient"));
  m_client.stop();
  m_server.stop();
}

} // namespace
