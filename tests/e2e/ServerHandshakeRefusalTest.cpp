// The core program in server mode refusing new connections: a client of a
// protocol version it does not speak and a client whose name would forge a
// line of the core's log both read why they were refused, are disconnected,
// and the core keeps serving.
#include "lib/server/WireClient.h"
#include "support/LoopbackPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using wire::u16;

class ServerHandshakeRefusalTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (const char *folder : {"tmp", "home", "config", "state"}) {
      ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromUtf8(folder)));
    }
    m_port = freeLoopbackPort();
    ASSERT_NE(m_port, 0);
    QFile settings(path("settings.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + QByteArray::number(m_port) +
                   "\n[security]\ntlsEnabled=false\n[server]\nexternalConfig=true\nexternalConfigFile=" +
                   path("server.conf").toUtf8() + "\n[log]\nlevel=DEBUG\n[computer_s]\nname=s\n");
    settings.close();
    QFile layout(path("server.conf"));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write("section: links\nend\n");
  }

  void TearDown() override
  {
    if (m_core.state() != QProcess::NotRunning) {
      m_core.terminate();
      if (!m_core.waitForFinished(10000)) {
        m_core.kill();
        m_core.waitForFinished(10000);
      }
    }
  }

  QString path(const QString &name) const { return m_root.path() + "/" + name; }

  std::string output()
  {
    m_output += m_core.readAll();
    return m_output.toStdString();
  }

  // Starts the core and connects to its listener once it is up.
  std::unique_ptr<WireClient> startAndConnect()
  {
    QProcessEnvironment environment;
    environment.insert("PATH", qEnvironmentVariable("PATH"));
    for (const char *folder : {"TMPDIR=tmp", "HOME=home", "XDG_CONFIG_HOME=config", "XDG_STATE_HOME=state"}) {
      const QStringList pair = QString::fromUtf8(folder).split('=');
      environment.insert(pair[0], path(pair[1]));
    }
    m_core.setProcessEnvironment(environment);
    m_core.setProcessChannelMode(QProcess::MergedChannels);
    m_core.start(QStringLiteral(TOLVANE_CORE_PATH),
                 {"server", "--new-instance", "-s", path("settings.conf")});
    if (!m_core.waitForStarted(30000)) {
      return nullptr;
    }
    return connect();
  }

  std::unique_ptr<WireClient> connect()
  {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && m_core.state() == QProcess::Running) {
      try {
        return std::make_unique<WireClient>(m_port);
      } catch (const std::runtime_error &) {
        m_core.waitForFinished(50);
      }
    }
    return nullptr;
  }

  static std::string packet(WireClient &client)
  {
    std::string body;
    QElapsedTimer timer;
    timer.start();
    while (!client.tryReadPacket(body)) {
      if (timer.elapsed() > 30000) {
        return "<none>";
      }
      QThread::msleep(5);
    }
    return body;
  }

  static bool closed(WireClient &client)
  {
    QElapsedTimer timer;
    timer.start();
    while (!client.isClosed()) {
      if (timer.elapsed() > 30000) {
        return false;
      }
      QThread::msleep(5);
    }
    return true;
  }

  QTemporaryDir m_root;
  int m_port = 0;
  QProcess m_core;
  QByteArray m_output;
};

TEST_F(ServerHandshakeRefusalTest, RefusedClientsLearnWhyAndTheCoreServesOn)
{
  std::unique_ptr<WireClient> forger = startAndConnect();
  ASSERT_TRUE(forger) << output();
  const std::string hello = "Quillet" + u16(1) + u16(8);
  EXPECT_EQ(packet(*forger), hello);
  forger->sendPacket(wire::helloReply("Quillet", 1, 8, "peer\nFATAL: forged"));
  EXPECT_EQ(packet(*forger), "EBAD");
  EXPECT_TRUE(closed(*forger));

  std::unique_ptr<WireClient> future = connect();
  ASSERT_TRUE(future);
  EXPECT_EQ(packet(*future), hello);
  future->sendPacket(wire::helloReply("Quillet", 1, 9, "peer"));
  EXPECT_EQ(packet(*future), "EICV" + u16(1) + u16(8));
  EXPECT_TRUE(closed(*future));

  std::unique_ptr<WireClient> later = connect();
  ASSERT_TRUE(later);
  EXPECT_EQ(packet(*later), hello);
  EXPECT_EQ(m_core.state(), QProcess::Running);

  QElapsedTimer timer;
  timer.start();
  while (output().find("peer\\x0aFATAL: forged") == std::string::npos && timer.elapsed() < 30000) {
    m_core.waitForReadyRead(50);
  }
  const std::string text = output();
  EXPECT_NE(text.find("peer\\x0aFATAL: forged"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nFATAL: forged"), std::string::npos) << text;
}

} // namespace
