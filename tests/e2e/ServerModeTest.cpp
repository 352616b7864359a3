// The core program in server mode, end to end: a settings file and a server
// configuration file, a wire peer as a 1.8 client on loopback, the GUI's IPC
// link, a hang-up reload and a stop.
#include "apps/core/IpcTestClient.h"
#include "core/CoreVersion.h"
#include "lib/server/WireClient.h"
#include "lib/server/WirePeerProcess.h"
#include "support/LoopbackPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

using wire::str;
using wire::u16;
using wire::u32;

namespace {

class ServerModeTest : public ::testing::Test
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
    for (const char *folder : {"tmp", "home", "config", "state"}) {
      ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromUtf8(folder)));
    }
    m_port = freeLoopbackPort();
    ASSERT_NE(m_port, 0);
    writeSettings(true);
    writeLayout("section: links\ns:\n  right = peer\npeer:\n  left = s\nend\n");
  }

  void TearDown() override
  {
    if (m_core.state() != QProcess::NotRunning) {
      m_core.kill();
      m_core.waitForFinished(10000);
    }
  }

  QString path(const QString &name) const { return m_root.path() + "/" + name; }

  void writeSettings(bool withPeer, bool withServer = true)
  {
    QFile out(path("settings.conf"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray text = "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + QByteArray::number(m_port) +
                      "\n[security]\ntlsEnabled=false\n[server]\nexternalConfig=true\nexternalConfigFile=" +
                      path("server.conf").toUtf8() + "\n[log]\nlevel=DEBUG\n";
    if (withServer) {
      text += "[computer_s]\nname=s\n";
    }
    if (withPeer) {
      text += "[computer_peer]\nname=peer\n";
    }
    out.write(text);
  }

  void writeLayout(const QByteArray &text)
  {
    QFile out(path("server.conf"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text);
  }

  void startCore()
  {
    QProcessEnvironment environment;
    environment.insert("PATH", qEnvironmentVariable("PATH"));
    environment.insert("TMPDIR", path("tmp"));
    environment.insert("HOME", path("home"));
    environment.insert("XDG_CONFIG_HOME", path("config"));
    environment.insert("XDG_STATE_HOME", path("state"));
    m_core.setProcessEnvironment(environment);
    m_core.setProcessChannelMode(QProcess::MergedChannels);
    m_core.start(QStringLiteral(TOLVANE_CORE_PATH),
                 {"server", "--new-instance", "-s", path("settings.conf")});
    ASSERT_TRUE(m_core.waitForStarted(30000));
    // The core's socket answers once its IPC server listens.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      m_ipc = std::make_unique<IpcTestClient>(false);
      if (m_ipc->connectTo(path("tmp/tolvane-core"))) {
        break;
      }
      ASSERT_LT(timer.elapsed(), 30000) << output();
      ASSERT_EQ(m_core.state(), QProcess::Running) << output();
      m_core.waitForFinished(50);
    }
    const QString reply = m_ipc->greet(brimlock::core::ipcVersionText());
    ASSERT_TRUE(reply.startsWith("hello=")) << reply.toStdString();
  }

  std::string output()
  {
    m_log += m_core.readAll();
    return m_log.toStdString();
  }

  bool waitForOutput(const std::string &text)
  {
    QElapsedTimer timer;
    timer.start();
    while (output().find(text) == std::string::npos) {
      if (timer.elapsed() > 30000) {
        return false;
      }
      m_core.waitForReadyRead(50);
    }
    return true;
  }

  // The next report of the core on the IPC link.
  QString report() { return m_ipc->readLine(30000); }

  // The next packet line of the wire peer that is not a keep-alive or the
  // language list (which depends on the computer's keyboards).
  std::string packet(WirePeerProcess &peer)
  {
    std::string line;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
      if (peer.tryLine(line)) {
        if (line != WirePeerProcess::packetLine("CALV") &&
            line.find(WirePeerProcess::hex("LSYN")) == std::string::npos) {
          return line;
        }
        continue;
      }
      QThread::msleep(5);
    }
    return "<none>";
  }

  void handshake(WirePeerProcess &peer, const std::string &name)
  {
    EXPECT_EQ(packet(peer), "connected 1");
    EXPECT_EQ(packet(peer), WirePeerProcess::packetLine("Quillet" + u16(1) + u16(8)));
    peer.command("send 1 kMsgHelloBack Quillet 1 8 " + name);
  }

  QTemporaryDir m_root;
  int m_port = 0;
  QProcess m_core;
  QByteArray m_log;
  std::unique_ptr<IpcTestClient> m_ipc;
};

TEST_F(ServerModeTest, AClientIsAdoptedReloadedAwayAndTheCoreStops)
{
  startCore();
  EXPECT_EQ(report(), "connectionState=Listening") << output();

  WirePeerProcess peer(m_port);
  handshake(peer, "peer");
  EXPECT_EQ(packet(peer), WirePeerProcess::packetLine("QINF"));
  peer.command("send 1 kMsgDInfo 0 0 1280 800 0 640 400");
  EXPECT_EQ(packet(peer), WirePeerProcess::packetLine("CIAK"));
  EXPECT_EQ(packet(peer), WirePeerProcess::packetLine("CROP"));
  const std::string options = packet(peer);
  EXPECT_EQ(options.rfind("packet 1 ", 0), 0u) << options;
  EXPECT_NE(options.find(" " + WirePeerProcess::hex("DSOP")), std::string::npos) << options;
  EXPECT_EQ(report(), "connectionState=Connected") << output();
  EXPECT_EQ(report(), "connectedClients=peer");

  WirePeerProcess stranger(m_port);
  handshake(stranger, "Stranger");
  EXPECT_EQ(packet(stranger), WirePeerProcess::packetLine("QINF"));
  stranger.command("send 1 kMsgDInfo 0 0 1280 800 0 640 400");
  EXPECT_EQ(packet(stranger), WirePeerProcess::packetLine("CIAK"));
  EXPECT_EQ(packet(stranger), WirePeerProcess::packetLine("EUNK"));
  EXPECT_EQ(report(), "unrecognisedClient=Stranger");
  stranger.command("close 1");
  EXPECT_EQ(report(), "connectionState=Connected");
  EXPECT_EQ(report(), "connectedClients=peer");

  // A layout without this computer is refused as a whole: the peer stays.
  writeSettings(true, false);
  writeLayout("section: links\nend\n");
  ASSERT_EQ(::kill(static_cast<pid_t>(m_core.processId()), SIGHUP), 0);
  ASSERT_TRUE(waitForOutput("cannot use the reloaded configuration")) << output();

  // A layout without the peer: it is told goodbye and no longer listed.
  writeSettings(false);
  ASSERT_EQ(::kill(static_cast<pid_t>(m_core.processId()), SIGHUP), 0);
  EXPECT_EQ(packet(peer), WirePeerProcess::packetLine("CBYE")) << output();
  EXPECT_EQ(report(), "connectionState=Listening");
  EXPECT_EQ(report(), "connectedClients") << "reported (empty) when it is told goodbye";
  peer.command("close 1");

  QElapsedTimer stopping;
  stopping.start();
  m_ipc->send("stop");
  ASSERT_TRUE(m_core.waitForFinished(10000)) << output();
  EXPECT_LT(stopping.elapsed(), 3000) << output();
  EXPECT_EQ(m_core.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(m_core.exitCode(), 0) << output();
}

TEST_F(ServerModeTest, AMissingConfigurationFileEndsWithCodeFour)
{
  QFile::remove(path("server.conf"));
  QProcessEnvironment environment;
  environment.insert("TMPDIR", path("tmp"));
  environment.insert("XDG_CONFIG_HOME", path("config"));
  environment.insert("XDG_STATE_HOME", path("state"));
  environment.insert("HOME", path("home"));
  m_core.setProcessEnvironment(environment);
  m_core.setProcessChannelMode(QProcess::MergedChannels);
  m_core.start(QStringLiteral(TOLVANE_CORE_PATH), {"server", "--new-instance", "-s", path("settings.conf")});
  ASSERT_TRUE(m_core.waitForFinished(30000));
  const std::string text = output();
  EXPECT_EQ(m_core.exitCode(), 4) << text;
  EXPECT_NE(text.find("cannot open configuration"), std::string::npos) << text;
  EXPECT_NE(text.find("failed to load config"), std::string::npos) << text;
}

} // namespace
