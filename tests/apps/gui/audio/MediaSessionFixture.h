#pragma once

// Media sessions on 127.0.0.1 with certificates made as the program makes them, and the
// signalling between two of them carried in-process.

#include "apps/gui/GuiTestSupport.h"
#include "gui/audio/MediaSession.h"
#include "net/SecureUtils.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace audio_test {

using brimlock::audio::MediaSession;

// What one session emitted, in order.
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
  QStringList states;
  std::vector<bool> signalResults; // of the messages the peer sent to this session

  void watch(MediaSession *session, QObject *context)
  {
    QObject::connect(session, &MediaSession::signaling, context,
                     [this](const QJsonObject &message) { messages.push_back(message); });
    QObject::connect(session, &MediaSession::frame, context,
                     [this](const QString &kind, const QByteArray &payload, std::uint32_t timestamp) {
                       frames.push_back({kind, payload, timestamp});
                     });
    QObject::connect(session, &MediaSession::stateChanged, context,
                     [this](const QString &state) { states.append(state); });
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
