// The core program in server mode refusing new connections: a client of a
// protocol version it does not speak and a client whose name would forge a
// line of the core's log both read why they were refused, are disconnected,
// and the core keeps serving; the refused name is reported to the GUI.
#include "support/CoreProcess.h"
#include "support/LoopbackPort.h"
#include "support/QtApplication.h"
#include "support/WireClient.h"

#include <QElapsedTimer>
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
    ensureQtApplication("tolvane_e2e_tests");
    m_port = freeLoopbackPort();
    ASSERT_NE(m_port, 0);
    ASSERT_TRUE(m_core.write(
        "settings.conf",
        "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + QByteArray::number(m_port) +
            "\n[security]\ntlsEnabled=false\n[server]\nexternalConfig=true\nexternalConfigFile=" +
            m_core.path("server.conf").toUtf8() + "\n[log]\nlevel=DEBUG\n[computer_s]\nname=s\n"));
    ASSERT_TRUE(m_core.write("server.conf", "section: links\nend\n"));
  }

  std::string output() { return m_core.output(); }

  // Starts the core and connects to its listener once it is up.
  std::unique_ptr<WireClient> startAndConnect()
  {
    if (!m_core.start("server", CoreProcess::Ipc, {"--new-instance"})) {
      return nullptr;
    }
    return connect();
  }

  std::unique_ptr<WireClient> connect()
  {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && m_core.running()) {
      try {
        return std::make_unique<WireClient>(m_port);
      } catch (const std::runtime_error &) {
        m_core.waitForExit(50);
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

  int m_port = 0;
  CoreProcess m_core{TOLVANE_CORE_PATH};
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
  // The GUI hears of the refused name, without the name.
  EXPECT_TRUE(m_core.waitForReport("invalidClientName")) << output();

  std::unique_ptr<WireClient> future = connect();
  ASSERT_TRUE(future);
  EXPECT_EQ(packet(*future), hello);
  future->sendPacket(wire::helloReply("Quillet", 1, 9, "peer"));
  EXPECT_EQ(packet(*future), "EICV" + u16(1) + u16(8));
  EXPECT_TRUE(closed(*future));

  std::unique_ptr<WireClient> later = connect();
  ASSERT_TRUE(later);
  EXPECT_EQ(packet(*later), hello);
  EXPECT_TRUE(m_core.running());

  m_core.waitForOutput("peer\\x0aFATAL: forged");
  const std::string text = output();
  EXPECT_NE(text.find("peer\\x0aFATAL: forged"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nFATAL: forged"), std::string::npos) << text;
}

} // namespace
