// End-to-end tests of the protocol layer: wire peers talking over loopback.

#include "support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

const int kTimeoutMs = 30000;

// The wire peer is built beside this program's folder: <build>/tests/wirepeer.
QString wirePeerPath()
{
  if (const char *buildDir = std::getenv("TOLVANE_BUILD_DIR")) {
    return QString::fromLocal8Bit(buildDir) + "/tests/wirepeer/tolvane-wirepeer";
  }
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return QString::fromStdString(
      (self.parent_path().parent_path() / "wirepeer" / "tolvane-wirepeer").string());
}

// One running wire peer, its output read line by line.
class WirePeerProcess
{
public:
  WirePeerProcess(const QTemporaryDir &home, const QStringList &arguments)
  {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_STATE_HOME", home.path() + "/state");
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(wirePeerPath(), arguments);
    if (!m_process.waitForStarted(kTimeoutMs)) {
      ADD_FAILURE() << "cannot start " << wirePeerPath().toStdString() << ": "
                    << m_process.errorString().toStdString();
    }
  }
  ~WirePeerProcess()
  {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.write("quit\n");
      if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
      }
    }
  }

  void command(const QString &line)
  {
    m_process.write((line + "\n").toUtf8());
    m_process.waitForBytesWritten(kTimeoutMs);
  }

  // Waits for the next line matching the pattern (earlier lines are kept in
  // the transcript); returns the match's captured texts, or an empty list
  // after the time-out.
  QStringList waitFor(const QString &pattern)
  {
    const QRegularExpression expression("^" + pattern + "$");
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      while (m_process.canReadLine()) {
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        m_transcript += line + "\n";
        const QRegularExpressionMatch match = expression.match(line);
        if (match.hasMatch()) {
          return match.capturedTexts();
        }
      }
      if (timer.elapsed() > kTimeoutMs || m_process.state() == QProcess::NotRunning) {
        ADD_FAILURE() << "no line matching " << pattern.toStdString() << "; output so far:\n"
                      << m_transcript.toStdString() << m_process.readAllStandardError().toStdString();
        return QStringList();
      }
      m_process.waitForReadyRead(200);
    }
  }

private:
  QProcess m_process;
  QString m_transcript;
};

class WirePeerEndToEnd : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_home.isValid());
    // Another program may take the free port first: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
      m_port = QString::number(freeLoopbackPort());
      m_listener = std::make_unique<WirePeerProcess>(m_home, QStringList{"listen", m_port});
      const QStringList outcome = m_listener->waitFor("(listening|failed) .*");
      ASSERT_FALSE(outcome.isEmpty());
      if (outcome[1] == "listening") {
        return;
      }
    }
    FAIL() << "no free loopback port to listen on";
  }

  std::unique_ptr<WirePeerProcess> connectPeer(const QString &peerNumber)
  {
    auto peer = std::make_unique<WirePeerProcess>(m_home, QStringList{"connect", m_port});
    EXPECT_FALSE(peer->waitFor("connected 1").isEmpty());
    EXPECT_FALSE(m_listener->waitFor("connected " + peerNumber).isEmpty());
    return peer;
  }

  QTemporaryDir m_home;
  QString m_port;
  std::unique_ptr<WirePeerProcess> m_listener;
};

TEST_F(WirePeerEndToEnd, MebibyteClipboardCrossesInChunksAndArrivesIdentical)
{
  auto client = connectPeer("1");
  client->command("clipboard 1 1 7 1048576");
  const QStringList sent = client->waitFor("sent clipboard 1 1048576 ([0-9a-f]{16})");
  ASSERT_EQ(sent.size(), 2);

  ASSERT_FALSE(m_listener->waitFor("chunk 1 1 7 Started").isEmpty());
  // 1 MiB of text marshals to a little more: three data chunks.
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(m_listener->waitFor("chunk 1 1 7 InProgress").isEmpty());
  }
  ASSERT_FALSE(m_listener->waitFor("chunk 1 1 7 Finished").isEmpty());
  const QStringList arrived = m_listener->waitFor("clipboard 1 1 7 1048576 ([0-9a-f]{16})");
  ASSERT_EQ(arrived.size(), 2);
  EXPECT_EQ(arrived[1], sent[1]);
}

TEST_F(WirePeerEndToEnd, OversizePacketDropsThatPeerAndOthersAreStillServed)
{
  auto bad = connectPeer("1");
  auto good = connectPeer("2");

  // A length one byte over 4 MiB, then a few body bytes.
  bad->command("raw 1 00400001616263");
  ASSERT_FALSE(m_listener->waitFor("event 1 StreamInputFormatError").isEmpty());
  ASSERT_FALSE(m_listener->waitFor("dropped 1").isEmpty());

  good->command("send 1 kMsgDMouseMove 10 -3");
  ASSERT_FALSE(m_listener->waitFor("packet 2 8 444d4d56000afffd").isEmpty());

  // The listener still accepts new peers.
  auto late = connectPeer("3");
  late->command("send 1 kMsgCNoop");
  ASSERT_FALSE(m_listener->waitFor("packet 3 4 434e4f50").isEmpty());
}

TEST_F(WirePeerEndToEnd, OversizeMessageIsRefusedBySender)
{
  auto client = connectPeer("1");
  client->command("send 1 SECN%s fill:1048577");
  ASSERT_FALSE(client->waitFor("error .*too long.*").isEmpty());
  client->command("send 1 SECN%s fill:1048576");
  ASSERT_FALSE(m_listener->waitFor("packet 1 1048584 5345434e00100000.*").isEmpty());
}

} // namespace
