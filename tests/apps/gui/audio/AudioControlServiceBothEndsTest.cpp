// Two audio control channels that trust each other, one in each network namespace (the second
// on a thread of its own inside the peer's namespace), as on two computers whose users press
// connect at the same moment.

#include "ControlPeerFixture.h"
#include "OtherComputer.h"
#include "gui/audio/AudioControlService.h"

#include <QSemaphore>
#include <QThread>

namespace control_test {
namespace {

// The established TCP connections of the calling thread's namespace on the control port, as
// pairs of local and remote port.
QList<QPair<int, int>> controlConnections()
{
  QList<QPair<int, int>> found;
  for (const char *table : {"/proc/thread-self/net/tcp", "/proc/thread-self/net/tcp6"}) {
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly)) {
      continue;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() <= 3 || fields[3] != "01") {
        continue;
      }
      const int local = fields[1].split(':').last().toInt(nullptr, 16);
      const int remote = fields[2].split(':').last().toInt(nullptr, 16);
      if (local == AudioControlService::kPort || remote == AudioControlService::kPort) {
        found.append({local, remote});
      }
    }
  }
  return found;
}

class ControlChannelBothEndsTest : public ControlChannelTest
{
};

// Both computers dial each other within a few milliseconds, 50 times; every time both keep one
// and the same connection, the one dialled by the computer with the lower certificate
// fingerprint, and lines travel on it both ways.
TEST_F(ControlChannelBothEndsTest, BothEndsKeepTheSameSingleConnectionWhenTheyDialEachOtherAtOnce)
{
  trust({m_serviceCredentials.fingerprint, m_peerCredentials.fingerprint});
  listen();
  OtherComputer other(m_namespaces, kPeerSide);
  const QString otherCertificate = m_peerCredentials.combined;
  ASSERT_EQ(other.call([&](AudioControlService &channel) { return channel.listen(otherCertificate); }),
            QString());
  const bool thisDialsTheKeptOne = m_serviceCredentials.fingerprint < m_peerCredentials.fingerprint;

  for (int attempt = 0; attempt < 50; ++attempt) {
    SCOPED_TRACE(QStringLiteral("attempt %1").arg(attempt).toStdString());
    // Up to 2 ms apart, either end first.
    const unsigned long offsetUs = 500UL * static_cast<unsigned long>(attempt % 5);
    const bool thisFirst = attempt % 2 == 0;
    QSemaphore armed;
    QSemaphore go;
    other.post([&, offsetUs, thisFirst](AudioControlService &channel) {
      armed.release();
      go.acquire();
      if (thisFirst) {
        QThread::usleep(offsetUs);
      }
      EXPECT_EQ(channel.connectPeer(kServiceAddress, AudioControlService::kPort, otherCertificate),
                QString());
    });
    armed.acquire();
    go.release();
    if (!thisFirst) {
      QThread::usleep(offsetUs);
    }
    ASSERT_EQ(service->connectPeer(kPeerAddress, AudioControlService::kPort, m_serviceCredentials.combined),
              QString());

    const auto otherPeers = [&] {
      return other.call([](AudioControlService &channel) { return channel.peers(); });
    };
    // Settled: one ready peer on each end and one connection between them.
    const bool settled = pumpUntil([&] {
      return service->peers().size() == 1 && otherPeers().size() == 1 && controlConnections().size() == 1;
    });
    ASSERT_TRUE(settled) << "this end: " << service->peers().size()
                         << " peers, the other: " << otherPeers().size()
                         << ", connections: " << controlConnections().size();
    pumpFor(50);
    ASSERT_EQ(service->peers().size(), 1);
    ASSERT_EQ(otherPeers().size(), 1);
    const QList<QPair<int, int>> connections = controlConnections();
    ASSERT_EQ(connections.size(), 1);
    // Dialled from here, the remote port is the control port.
    EXPECT_EQ(connections.first().second == AudioControlService::kPort, thisDialsTheKeptOne);

    // Both ends send on the connection they keep and the other end reads it.
    const QJsonObject ping{{"type", "ping"}, {"attempt", attempt}};
    const QString thisId = m_serviceCredentials.fingerprint;
    EXPECT_TRUE(other.call([&](AudioControlService &channel) { return channel.send(thisId, ping); }));
    EXPECT_TRUE(service->send(m_peerCredentials.fingerprint, ping));
    EXPECT_TRUE(pumpUntil([&] { return !messages.isEmpty() && messages.last().second == ping; }));
    EXPECT_TRUE(pumpUntil([&] { return !other.messages().isEmpty() && other.messages().last() == ping; }));

    // Apart again before the next attempt.
    service->close();
    listen();
    ASSERT_TRUE(pumpUntil([&] { return otherPeers().isEmpty() && controlConnections().isEmpty(); }));
  }
}

} // namespace
} // namespace control_test
