#pragma once

// Media sessions on 127.0.0.1 with certificates made as the program makes them, and the
// signalling between two of them carried in-process.

#include "apps/gui/GuiTestSupport.h"
#include "gui/audio/AudioClock.h"
#include "gui/audio/MediaSession.h"
#include "net/SecureUtils.h"

#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace audio_test {

using brimlock::audio::MediaPacket;
using brimlock::audio::MediaPacketRing;
using brimlock::audio::MediaSession;
using brimlock::audio::MediaState;

// Hands one packet to the session's voice or reference track as the audio worker does, captured
// now under voice generation 0; false when its ring is full.
inline bool sendPacket(MediaSession &session, bool voice, const QByteArray &payload, std::uint32_t timestamp)
{
  const std::shared_ptr<MediaPacketRing> ring =
      voice ? session.rings().voiceOut : session.rings().referenceOut;
  MediaPacket *slot = ring->freeSlot();
  if (slot == nullptr || payload.size() > static_cast<qsizetype>(MediaPacket::kMaxBytes)) {
    return false;
  }
  slot->size = static_cast<std::uint32_t>(payload.size());
  slot->timestamp = timestamp;
  slot->timeNs = brimlock::audio::audioNowNs();
  slot->generation = 0;
  std::copy(payload.begin(), payload.end(), slot->bytes.begin());
  ring->publish();
  return true;
}

// What one session emitted, in order, and the frames it received, taken from its rings as the
// audio worker takes them (every millisecond, while the session exists).
struct SessionRecord
{
  struct Frame
  {
    QString kind;
    QByteArray payload;
    std::uint32_t timestamp = 0;
  };
  std::vector<QJsonObject> messages;
  std::vector<Frame> frames;
  QList<MediaState> states;
  std::vector<bool> signalResults; // of the messages the peer sent to this session

  void watch(MediaSession *session, QObject *context)
  {
    QObject::connect(session, &MediaSession::signaling, context,
                     [this](const QJsonObject &message) { messages.push_back(message); });
    auto *poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [this, watched = QPointer<MediaSession>(session)] {
      if (!watched) {
        return;
      }
      for (const bool voice : {true, false}) {
        const std::shared_ptr<MediaPacketRing> ring =
            voice ? watched->rings().voiceIn : watched->rings().referenceIn;
        ring->popEach(MediaPacketRing::kCapacity, [this, voice](const MediaPacket &packet) {
          frames.push_back({voice ? QStringLiteral("voice") : QStringLiteral("reference"),
                            QByteArray(packet.bytes.data(), static_cast<qsizetype>(packet.size)),
                            packet.timestamp});
        });
      }
    });
    poll->start(1);
    QObject::connect(session, &MediaSession::stateChanged, context,
                     [this](MediaState state) { states.append(state); });
  }

  // The states seen so far, for a failure's message.
  QString statesText() const
  {
    // In the order of MediaState's values.
    static const QStringList kNames = {QStringLiteral("other"), QStringLiteral("connected"),
                                       QStringLiteral("disconnected"), QStringLiteral("failed"),
                                       QStringLiteral("closed")};
    QStringList names;
    for (const MediaState state : states) {
      names.append(kNames.at(static_cast<int>(state)));
    }
    return names.join(' ');
  }
};

class MediaSessionTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    ensureApplication();
    s_dir = std::make_unique<QTemporaryDir>();
    for (const char *name : {"source.pem", "recipient.pem", "other.pem"}) {
      brimlock::generatePemSelfSignedCert(s_dir->filePath(QLatin1String(name)), 2048);
    }
  }
  static void TearDownTestSuite() { s_dir.reset(); }

  static QString certificate(const char *name) { return s_dir->filePath(QLatin1String(name)); }
  static QString fingerprintOf(const char *name)
  {
    return QString::fromLatin1(
        brimlock::pemFileFingerprint(certificate(name), QCryptographicHash::Sha256).digest.toHex());
  }

  static std::unique_ptr<MediaSession> makeSession(const char *certificateName,
                                                   const char *peerCertificateName,
                                                   const QString &id = QStringLiteral("session-1"))
  {
    return std::make_unique<MediaSession>(id, QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                                          fingerprintOf(peerCertificateName), certificate(certificateName));
  }

  // The source offers to the recipient; every message of one goes to the other's signal, after
  // rewrite (when set) has had its say on the source's messages.
  void makePair()
  {
    source = makeSession("source.pem", "recipient.pem");
    recipient = makeSession("recipient.pem", "source.pem");
    sourceRecord.watch(source.get(), &context);
    recipientRecord.watch(recipient.get(), &context);
    QObject::connect(source.get(), &MediaSession::signaling, &context, [this](const QJsonObject &message) {
      QJsonObject sent = message;
      if (rewrite) {
        rewrite(sent);
      }
      if (recipient) {
        recipientRecord.signalResults.push_back(recipient->signal(sent));
      }
    });
    QObject::connect(recipient.get(), &MediaSession::signaling, &context, [this](const QJsonObject &message) {
      sourceRecord.signalResults.push_back(source->signal(message));
    });
  }

  bool connectPair(bool voice = true, bool reference = true)
  {
    makePair();
    if (!source->offer(voice, reference)) {
      return false;
    }
    return waitFor([this] { return source->connected() && recipient->connected(); });
  }

  static inline std::unique_ptr<QTemporaryDir> s_dir;

  // Declared so that the sessions go first.
  QObject context;
  SessionRecord sourceRecord;
  SessionRecord recipientRecord;
  std::function<void(QJsonObject &)> rewrite;
  std::unique_ptr<MediaSession> source;
  std::unique_ptr<MediaSession> recipient;
};

} // namespace audio_test
