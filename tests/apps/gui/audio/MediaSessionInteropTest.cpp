// The media session as the audio source against an independent WebRTC implementation (aiortc,
// Debian's python3-aiortc run with the system Python) as the voice recipient: the offer, the
// certificate fingerprints both ways, and voice packets with their exact RTP timestamps.

#include "MediaSessionFixture.h"

#include <QJsonDocument>
#include <QProcess>

#include <map>

namespace audio_test {
namespace {

class MediaSessionInteropTest : public MediaSessionTest
{
protected:
  void TearDown() override
  {
    if (peer.state() != QProcess::NotRunning) {
      peer.closeWriteChannel();
      if (!peer.waitForFinished(5000)) {
        peer.kill();
        peer.waitForFinished(2000);
      }
    }
  }

  // The peer's lines read so far, parsed.
  std::vector<QJsonObject> readLines()
  {
    std::vector<QJsonObject> lines;
    while (peer.canReadLine()) {
      lines.push_back(QJsonDocument::fromJson(peer.readLine()).object());
    }
    return lines;
  }

  void send(const QJsonObject &message)
  {
    peer.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
  }

  QProcess peer;
};

TEST_F(MediaSessionInteropTest, AnAiortcRecipientGetsTheVoiceWithItsTimestamps)
{
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TOLVANE_VOICE_RECIPIENT_PEER)});
  ASSERT_TRUE(peer.waitForStarted(5000));
  QString peerFingerprint;
  ASSERT_TRUE(waitFor([&] {
    peer.waitForReadyRead(10);
    for (const QJsonObject &line : readLines()) {
      peerFingerprint = line.value("fingerprint").toString();
    }
    return !peerFingerprint.isEmpty() || peer.state() == QProcess::NotRunning;
  }));
  ASSERT_EQ(peerFingerprint.size(), 64) << "the peer did not start";

  MediaSession session(QStringLiteral("interop-1"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                       peerFingerprint, certificate("source.pem"));
  SessionRecord record;
  record.watch(&session, &context);
  QObject::connect(&session, &MediaSession::signaling, &context,
                   [this](const QJsonObject &message) { send(message); });
  ASSERT_TRUE(session.offer(true, false));

  std::map<std::uint32_t, QByteArray> received;
  std::vector<int> payloadTypes;
  bool answered = false;
  const auto readPeer = [&] {
    peer.waitForReadyRead(5);
    for (const QJsonObject &line : readLines()) {
      const QString type = line.value("type").toString();
      if (type == QLatin1String("sdp")) {
        EXPECT_EQ(line.value("sdpType").toString(), QStringLiteral("answer"));
        EXPECT_TRUE(session.signal(line)) << line.value("sdp").toString().toStdString();
        answered = true;
      } else if (type == QLatin1String("rtp")) {
        payloadTypes.push_back(line.value("payloadType").toInt());
        received[static_cast<std::uint32_t>(line.value("timestamp").toDouble())] =
            QByteArray::fromHex(line.value("payload").toString().toLatin1());
      }
    }
  };
  ASSERT_TRUE(waitFor(
      [&] {
        readPeer();
        return session.connected() || peer.state() == QProcess::NotRunning;
      },
      15000))
      << "states " << record.statesText().toStdString();
  ASSERT_TRUE(session.connected());
  EXPECT_TRUE(answered);

  // 20 ms packets whose timestamps cross the 32-bit wrap.
  std::map<std::uint32_t, QByteArray> sent;
  for (std::uint32_t i = 0; i < 30; ++i) {
    const std::uint32_t timestamp = 0xFFFFFFFFu - 10 * 960 + i * 960 + 1;
    QByteArray packet(static_cast<qsizetype>(20 + i * 37), '\0');
    for (qsizetype k = 0; k < packet.size(); ++k) {
      packet[k] = static_cast<char>((i * 7 + static_cast<std::uint32_t>(k)) & 0xff);
    }
    ASSERT_TRUE(sendPacket(session, true, packet, timestamp));
    sent[timestamp] = packet;
    readPeer();
    QThread::msleep(5);
  }
  ASSERT_TRUE(waitFor([&] {
    readPeer();
    return received.size() >= 25;
  })) << "received "
      << received.size();
  for (const auto &[timestamp, payload] : received) {
    const auto it = sent.find(timestamp);
    ASSERT_NE(it, sent.end()) << "timestamp " << timestamp;
    EXPECT_EQ(payload, it->second) << "timestamp " << timestamp;
  }
  for (const int payloadType : payloadTypes) {
    EXPECT_EQ(payloadType, 111);
  }
}

} // namespace
} // namespace audio_test
