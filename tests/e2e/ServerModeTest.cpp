// The core program in server mode, end to end: a settings file and a server
// configuration file, a wire peer as a 1.8 client on loopback, the GUI's IPC
// link, a hang-up reload and a stop.
#include "support/CoreProcess.h"
#include "support/LoopbackPort.h"
#include "support/QtApplication.h"
#include "support/WireClient.h"
#include "support/WirePeerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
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
    ensureQtApplication("tolvane_e2e_tests");
    m_port = freeLoopbackPort();
    ASSERT_NE(m_port, 0);
    writeSettings(true);
    ASSERT_TRUE(m_core.write("server.conf", "section: links\ns:\n  right = peer\npeer:\n  left = s\nend\n"));
  }

  void writeSettings(bool withPeer, bool withServer = true)
  {
    QByteArray text = "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + QByteArray::number(m_port) +
                      "\n[security]\ntlsEnabled=false\n[server]\nexternalConfig=true\nexternalConfigFile=" +
                      m_core.path("server.conf").toUtf8() + "\n[log]\nlevel=DEBUG\n";
    if (withServer) {
      text += "[computer_s]\nname=s\n";
    }
    if (withPeer) {
      text += "[computer_peer]\nname=peer\n";
    }
    ASSERT_TRUE(m_core.write("settings.conf", text));
  }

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

  QString report() { return m_core.nextReport(); }
  std::string output() { return m_core.output(); }

  int m_port = 0;
  CoreProcess m_core{TOLVANE_CORE_PATH};
};

TEST_F(ServerModeTest, AClientIsAdoptedReloadedAwayAndTheCoreStops)
{
  ASSERT_TRUE(m_core.start("server", CoreProcess::Ipc, {"--new-instance"})) << output();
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
  ASSERT_TRUE(m_core.write("server.conf", "section: links\nend\n"));
  ASSERT_EQ(::kill(static_cast<pid_t>(m_core.processId()), SIGHUP), 0);
  ASSERT_TRUE(m_core.waitForOutput("cannot use the reloaded configuration")) << output();

  // A layout without the peer: it is told goodbye and no longer listed.
  writeSettings(false);
  ASSERT_EQ(::kill(static_cast<pid_t>(m_core.processId()), SIGHUP), 0);
  EXPECT_EQ(packet(peer), WirePeerProcess::packetLine("CBYE")) << output();
  EXPECT_EQ(report(), "connectionState=Listening");
  EXPECT_EQ(report(), "connectedClients") << "reported (empty) when it is told goodbye";
  peer.command("close 1");

  QElapsedTimer stopping;
  stopping.start();
  EXPECT_TRUE(m_core.stop(10000)) << output();
  EXPECT_LT(stopping.elapsed(), 3000) << output();
}

TEST_F(ServerModeTest, AMissingConfigurationFileEndsWithCodeFour)
{
  QFile::remove(m_core.path("server.conf"));
  ASSERT_TRUE(m_core.start("server", CoreProcess::None, {"--new-instance"})) << output();
  ASSERT_TRUE(m_core.waitForExit()) << output();
  const std::string text = output();
  EXPECT_EQ(m_core.exitCode(), 4) << text;
  EXPECT_NE(text.find("cannot open configuration"), std::string::npos) << text;
  EXPECT_NE(text.find("failed to load config"), std::string::npos) << text;
}

} // namespace
