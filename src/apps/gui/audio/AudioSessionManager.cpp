#include "gui/audio/AudioSessionManager.h"

#include "gui/audio/AudioClock.h"
#include "gui/audio/AudioSessionMessages.h"
#include "gui/audio/AudioWorker.h"
#include "gui/audio/MediaSession.h"
#include "settings/Settings.h"

#include <QJsonValue>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <algorithm>

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace brimlock::audio {

namespace msg = sessionmessage;

namespace {

constexpr int kMaxSessions = 16;
constexpr qsizetype kMaxRecipients = 8;
constexpr int kTickMs = 1000;
// A session must connect within 15 s of its acceptance; a request waits 60 s for its answer.
constexpr std::uint64_t kAcceptedLimitNs = 15'000'000'000ULL;
constexpr std::uint64_t kRequestLimitNs = 60'000'000'000ULL;
// A recipient mutes playback from the frame after the newest one it has received.
constexpr std::uint32_t kVoiceFrame = 960;

const QString kSessionId = QStringLiteral("sessionId");
const QString kError = QStringLiteral("error");
const QString kLocalReferencePrefix = QStringLiteral("local-");

// The last entry of the peer list whose "id" is the peer's; nothing when none matches.
std::optional<QVariantMap> peerEntry(const QVariantList &peers, const QString &peerId)
{
  std::optional<QVariantMap> found;
  const QVariant id(peerId);
  for (const QVariant &peer : peers) {
    const QVariantMap entry = peer.toMap();
    if (entry.value(QStringLiteral("id")) == id)
      found = entry;
  }
  return found;
}

} // namespace

struct AudioSessionManager::Session
{
  QString sessionId;
  QString peerId;
  QString host;
  QString localAddress;
  QString fingerprint;
  QString outputId;
  QString playbackOutputId;
  bool incoming = false;
  bool accepted = false;
  bool sendVoice = false;
  bool receiveVoice = false;
  bool sendReference = false;
  bool receiveReference = false;
  bool remoteMuted = false;
  bool localMuted = false;
  std::unique_ptr<MediaSession> media;
  std::uint32_t clockTimestamp = 0;
  std::uint64_t clockHostNs = 0;
  std::int64_t clockOffsetNs = 0;
  bool clockOffsetValid = false;
  std::uint64_t pendingPingT0 = 0;
  bool connected = false;
  std::uint64_t startedNs = 0;

  // When it fails, all audio of the computer ends: a source's row with its reference peer, and a
  // recipient's row once accepted, when its pipelines run. A request still waiting for consent
  // runs nothing, so its end (the source's "stopAudio", expiry, a lost peer) only withdraws it;
  // a source's plain voice row is not critical either.
  bool critical() const { return receiveReference || (accepted && (receiveVoice || sendReference)); }
  bool waitsForConsent() const { return incoming && !accepted; }
  // A recipient mutes its playback from the frame after the newest one it received.
  std::uint32_t muteFrom() const { return (media ? media->newestVoiceTimestamp() : 0) + kVoiceFrame; }
};

// One voice recipient of this computer's share, as its page shows it.
struct AudioSessionManager::Recipient
{
  enum class State { Waiting, Listening, Refused, Lost };

  QString peerId;
  QString sessionId;
  State state = State::Waiting;
  QString reason;

  // Whether the share's end leaves something to say about this recipient.
  bool failed() const { return state == State::Refused || state == State::Lost; }

  QString stateText() const
  {
    switch (state) {
    case State::Waiting:
      break;
    case State::Listening:
      return QStringLiteral("listening");
    case State::Refused:
      return QStringLiteral("refused");
    case State::Lost:
      return QStringLiteral("lost");
    }
    return QStringLiteral("waiting");
  }
};

struct AudioSessionManager::Impl
{
  explicit Impl(AudioSessionManager *manager) : owner(manager) {}

  AudioSessionManager *owner;
  std::unique_ptr<AudioWorker> worker = std::make_unique<AudioWorker>();
  std::unique_ptr<QTimer> timer = std::make_unique<QTimer>();
  std::map<QString, std::unique_ptr<Session>> sessions;
  // Media sessions of rows that failed while the session itself was reporting; they go from the
  // event loop, or with the manager.
  std::vector<std::unique_ptr<MediaSession>> retired;
  QString certificatePath;
  bool stopping = false;
  bool sourceActive = false;
  bool muted = false;
  bool muteAcknowledged = false;
  bool referenceEnabled = false;
  std::uint64_t generation = 0;
  std::uint32_t nextTimestamp = 0;
  QString sourceId;
  QString referenceSessionId;
  std::vector<Recipient> recipients;

  Session *find(const QString &id)
  {
    const auto it = sessions.find(id);
    return it == sessions.end() ? nullptr : it->second.get();
  }

  // What became of the voice recipient of a source's row; other rows have none.
  void setRecipient(const Session &row, Recipient::State state, const QString &reason = {})
  {
    if (row.incoming || !row.sendVoice)
      return;
    for (Recipient &recipient : recipients) {
      if (recipient.sessionId == row.sessionId) {
        recipient.state = state;
        recipient.reason = reason;
      }
    }
  }

  bool anyVoiceRecipient() const
  {
    for (const auto &[id, row] : sessions)
      if (row->sendVoice)
        return true;
    return false;
  }

  void send(const Session &row, QJsonObject message)
  {
    message.insert(kSessionId, row.sessionId);
    emit owner->outgoing(row.peerId, message);
  }

  // Sends one message on every row that passes the test, in table order. The rows are collected
  // first: a receiver of `outgoing` may call back into the manager.
  template <typename Test> void sendEach(Test test, const QJsonObject &message)
  {
    std::vector<std::pair<QString, QString>> targets;
    for (const auto &[id, row] : sessions)
      if (test(*row))
        targets.emplace_back(row->peerId, id);
    for (const auto &[peerId, id] : targets) {
      QJsonObject addressed = message;
      addressed.insert(kSessionId, id);
      emit owner->outgoing(peerId, addressed);
    }
  }

  // Ends every session and pipeline. Each role is reported idle with the reason of the end: the
  // controller publishes every report at once, so with an empty error first and the reason
  // after, the page would be shown a share that ended for no reason.
  void stopAll(const QString &error)
  {
    if (stopping)
      return;
    stopping = true;
    std::map<QString, std::unique_ptr<Session>> taken;
    taken.swap(sessions);
    sourceActive = false;
    muted = false;
    muteAcknowledged = false;
    ++generation;
    worker->stopAudio();
    for (const auto &[id, row] : taken) {
      QJsonObject message = msg::stop();
      message.insert(kSessionId, id);
      emit owner->outgoing(row->peerId, message);
    }
    taken.clear();
    referenceSessionId.clear();
    // A share that ended by itself keeps who refused or was lost; the others are no longer asked.
    std::erase_if(recipients,
                  [&error](const Recipient &recipient) { return error.isEmpty() || !recipient.failed(); });
    stopping = false;
    for (const char *role : {"source", "receiver", "reference"})
      emit owner->statusChanged(QString::fromLatin1(role), QStringLiteral("idle"), error);
    emit owner->changed();
  }

  // Ends all audio and reports why, with the role "source" and the status "idle".
  void fail(const QString &error)
  {
    stopAll(error);
    emit owner->statusChanged(QStringLiteral("source"), QStringLiteral("idle"), error);
  }

  // After rows were removed for that reason: a source without voice recipients has nothing left
  // to do, and its user learns why the share ended.
  void stopWithoutRecipients(const QString &reason)
  {
    if (sourceActive && !anyVoiceRecipient())
      fail(reason);
  }

  Session *createSession(const QString &peerId, const QString &sessionId, const QVariantList &peers)
  {
    if (!msg::validSessionId(sessionId) || sessions.size() >= kMaxSessions || sessions.count(sessionId) != 0)
      return nullptr;
    const std::optional<QVariantMap> entry = peerEntry(peers, peerId);
    if (!entry || entry->isEmpty())
      return nullptr;
    auto row = std::make_unique<Session>();
    row->sessionId = sessionId;
    row->peerId = peerId;
    row->host = entry->value(QStringLiteral("host")).toString();
    row->localAddress = entry->value(QStringLiteral("localAddress")).toString();
    row->fingerprint = entry->value(QStringLiteral("fingerprint")).toString();
    row->startedNs = audioNowNs();
    Session *made = row.get();
    sessions.emplace(sessionId, std::move(row));
    return made;
  }

  // Whether a session or the source still holds the worker's pipeline of that role.
  bool roleActive(const QString &role) const
  {
    if (role == QLatin1String("source"))
      return sourceActive;
    const bool receiver = role == QLatin1String("receiver");
    if (!receiver && referenceSessionId.startsWith(kLocalReferencePrefix))
      return true;
    return std::any_of(sessions.begin(), sessions.end(), [receiver](const auto &entry) {
      const Session &row = *entry.second;
      return row.accepted && (receiver ? row.receiveVoice : row.sendReference);
    });
  }

  bool createMediaSession(Session &row)
  {
    std::unique_ptr<MediaSession> media;
    try {
      media = std::make_unique<MediaSession>(row.sessionId, row.localAddress, row.host, row.fingerprint,
                                             certificatePath);
    } catch (const std::exception &) {
      return false;
    }
    const QString id = row.sessionId;
    QObject::connect(media.get(), &MediaSession::signaling, owner, [this, id](const QJsonObject &message) {
      if (Session *session = find(id))
        send(*session, message);
    });
    QObject::connect(media.get(), &MediaSession::voiceSent, owner, [this, id] { onVoiceSent(id); });
    QObject::connect(media.get(), &MediaSession::referenceCaptured, owner,
                     [this, id](std::uint32_t timestamp, std::uint64_t capturedAt) {
                       onReferenceCaptured(id, timestamp, capturedAt);
                     });
    QObject::connect(media.get(), &MediaSession::stateChanged, owner,
                     [this, id](const QString &state) { onMediaState(id, state); });
    row.media = std::move(media);
    row.media->setVoiceGeneration(generation);
    // The packets pass between the worker and the media session's own threads, never through
    // this one: a busy main thread does not hold the sound up. Only the tracks of the row's
    // roles are connected.
    const MediaRings rings = row.media->rings();
    worker->connectMedia(
        id, {row.sendVoice ? rings.voiceOut : nullptr, row.sendReference ? rings.referenceOut : nullptr,
             row.receiveVoice ? rings.voiceIn : nullptr, row.receiveReference ? rings.referenceIn : nullptr});
    return true;
  }

  // Removes a row; the worker lets go of its media session's rings.
  void eraseRow(const QString &id)
  {
    const auto it = sessions.find(id);
    if (it == sessions.end())
      return;
    if (it->second->media)
      worker->disconnectMedia(id);
    sessions.erase(it);
  }

  // A change of the voice generation reaches every media session at once: packets captured before
  // it are not sent.
  void publishGeneration()
  {
    for (const auto &[id, row] : sessions)
      if (row->media)
        row->media->setVoiceGeneration(generation);
  }

  void onMediaState(const QString &id, const QString &state)
  {
    Session *row = find(id);
    if (!row)
      return;
    if (state == QLatin1String("connected")) {
      row->connected = true;
      setRecipient(*row, Recipient::State::Listening);
      emit owner->changed();
      // The reference peer's playback can come only from now on, which may be long after the
      // source started: its user took a while to accept, or a busy computer took a while to
      // connect. The worker waits for the reference from now.
      if (row->receiveReference && id == referenceSessionId)
        worker->setReferenceSession(id);
      return;
    }
    const bool ended = state == QLatin1String("failed") || state == QLatin1String("disconnected") ||
                       state == QLatin1String("closed");
    if (!ended)
      return;
    // A source's plain voice row outlives a connection that is only interrupted: it may come
    // back, and if it does not, "failed" follows.
    if (!row->critical() && state == QLatin1String("disconnected"))
      return;
    // A connection that never came up failed its handshake: the media element also reports a
    // description it turned down as "failed".
    rowFailed(*row, row->connected ? QStringLiteral("peerUnavailable") : QStringLiteral("handshakeFailed"));
  }

  // One session failed. A critical one ends all audio with the reason; a source's plain voice row
  // ends only itself, and the share once no voice recipient is left, with the same reason. The
  // peer is not told: its own side fails or expires with its own reason.
  void rowFailed(Session &row, const QString &reason)
  {
    setRecipient(row, Recipient::State::Lost, reason);
    if (row.critical()) {
      fail(reason);
      return;
    }
    // The media session may be the one reporting the failure: it goes once its report is over.
    if (row.media) {
      worker->disconnectMedia(row.sessionId);
      retired.push_back(std::move(row.media));
      QMetaObject::invokeMethod(
          owner, [this] { retired.clear(); }, Qt::QueuedConnection);
    }
    const QString id = row.sessionId;
    sessions.erase(id);
    stopWithoutRecipients(reason);
    emit owner->changed();
  }

  void removeRows(const QStringList &ids)
  {
    for (const QString &id : ids)
      eraseRow(id);
  }

  // --- Received messages ---

  void onRequest(const QString &peerId, const QString &sessionId, const QJsonObject &message,
                 const QVariantList &peers, const QVariantMap &driver)
  {
    const std::optional<msg::Request> request = msg::readRequest(message);
    if (!request)
      return;
    for (const auto &[id, row] : sessions) {
      if ((request->voice && row->receiveVoice) || (request->reference && row->sendReference)) {
        replyRefusal(peerId, sessionId, QStringLiteral("receiverBusy"));
        return;
      }
    }
    if (request->voice && driver.value(QStringLiteral("installed")) != QVariant(true)) {
      replyRefusal(peerId, sessionId, QStringLiteral("driverNotInstalled"));
      return;
    }
    Session *row = createSession(peerId, sessionId, peers);
    if (!row)
      return;
    row->incoming = true;
    row->receiveVoice = request->voice;
    row->sendReference = request->reference;
    row->outputId = request->outputId;
    row->playbackOutputId = driver.value(QStringLiteral("outputId")).toString();
    certificatePath = Settings::value(Settings::Security::Certificate).toString();
    emit owner->changed();
  }

  // The early refusals have no row: they answer the request's own id.
  void replyRefusal(const QString &peerId, const QString &sessionId, const QString &error)
  {
    QJsonObject reply = msg::reject(error);
    reply.insert(kSessionId, sessionId);
    emit owner->outgoing(peerId, reply);
  }

  void onAccepted(Session &row)
  {
    row.accepted = true;
    row.startedNs = audioNowNs();
    if (!createMediaSession(row) || !row.media->offer(row.sendVoice, row.receiveReference))
      rowFailed(row, QStringLiteral("handshakeFailed"));
  }

  // A peer's "stopAudio" or "rejectAudio". On a critical row everything ends with the peer's
  // reason, empty when it gave none (a source whose user stopped). A share that ends because its
  // last voice recipient left says why: with the peer's reason; for a refusal that gives none (the
  // person said no, or the acceptance failed) with "requestRejected"; for a recipient that
  // stopped without one (its user stopped receiving, or it failed on its own side) with
  // "peerUnavailable".
  void onEnded(Session &row, const QJsonObject &message)
  {
    const bool refused = msg::readText(message, QStringLiteral("type")) == msg::kRejectAudio;
    QString reason = msg::readText(message, kError);
    // A recipient's critical row ends with its source's own reason, none when its user stopped.
    if (reason.isEmpty() && !row.incoming)
      reason = refused ? QStringLiteral("requestRejected") : QStringLiteral("peerUnavailable");
    setRecipient(row, refused ? Recipient::State::Refused : Recipient::State::Lost, reason);
    if (row.critical()) {
      fail(reason);
      return;
    }
    eraseRow(row.sessionId);
    stopWithoutRecipients(reason);
    emit owner->changed();
  }

  void onSignal(Session &row, const QJsonObject &message)
  {
    if (!row.media || !row.media->signal(message))
      rowFailed(row, QStringLiteral("handshakeFailed"));
  }

  // --- Media plane ---

  // A media session handed a voice packet to the network.
  void onVoiceSent(const QString &id)
  {
    const Session *row = find(id);
    if (row && row->sendVoice && row->accepted && sourceActive && !muted)
      emit owner->statusChanged(QStringLiteral("source"), QStringLiteral("sharing"), QString());
  }

  // The reference peer tells the source when its reference was captured.
  void onReferenceCaptured(const QString &id, std::uint32_t timestamp, std::uint64_t capturedAt)
  {
    const Session *row = find(id);
    if (row && row->sendReference && row->accepted)
      send(*row, msg::referenceClock(timestamp, capturedAt));
  }

  void onSourceMuted(std::uint32_t next)
  {
    nextTimestamp = next;
    muteAcknowledged = true;
    // The user unmuted before the worker confirmed: resume now.
    if (!muted && sourceActive)
      owner->mute(false);
  }

  void onMuteAudio(Session &row)
  {
    row.remoteMuted = true;
    worker->muteReceiver(row.sessionId, true, row.muteFrom());
  }

  void onResumeAudio(Session &row, const QJsonObject &message)
  {
    const std::optional<std::uint32_t> minimum =
        msg::readTimestamp(message, QStringLiteral("minimumTimestamp"));
    if (!minimum)
      return;
    row.remoteMuted = false;
    worker->muteReceiver(row.sessionId, row.localMuted, *minimum);
  }

  void onClockPing(Session &row, const QJsonObject &message)
  {
    const std::uint64_t t1 = audioNowNs();
    send(row, msg::clockPong(message.value(QStringLiteral("t0")), t1, audioNowNs()));
  }

  void onClockPong(Session &row, const QJsonObject &message)
  {
    const std::optional<std::uint64_t> t0 = msg::readNanoseconds(message, QStringLiteral("t0"));
    const std::optional<std::uint64_t> t1 = msg::readNanoseconds(message, QStringLiteral("t1"));
    const std::optional<std::uint64_t> t2 = msg::readNanoseconds(message, QStringLiteral("t2"));
    const std::uint64_t t3 = audioNowNs();
    if (!t0 || !t1 || !t2)
      return;
    const std::optional<std::int64_t> sample = msg::clockSample(row.pendingPingT0, *t0, *t1, *t2, t3);
    if (!sample)
      return;
    row.pendingPingT0 = 0;
    row.clockOffsetNs = row.clockOffsetValid ? msg::smoothOffset(row.clockOffsetNs, *sample) : *sample;
    row.clockOffsetValid = true;
    forwardClock(row);
  }

  void onReferenceClock(Session &row, const QJsonObject &message)
  {
    const std::optional<std::uint64_t> hostNs = msg::readNanoseconds(message, QStringLiteral("hostNs"));
    const std::optional<std::uint32_t> timestamp = msg::readTimestamp(message, QStringLiteral("timestamp"));
    if (!hostNs || *hostNs > msg::kMaxClockNs || !timestamp)
      return;
    row.clockTimestamp = *timestamp;
    row.clockHostNs = *hostNs;
    forwardClock(row);
  }

  void forwardClock(const Session &row)
  {
    if (row.receiveReference && row.clockOffsetValid && row.clockHostNs != 0)
      worker->referenceClock(row.sessionId, row.clockTimestamp, row.clockHostNs, row.clockOffsetNs);
  }

  // --- Timer ---

  void tick()
  {
    const std::uint64_t now = audioNowNs();
    std::vector<std::pair<QString, QString>> pings;
    QStringList expired;
    bool criticalExpired = false;
    // Why a share ends when its last voice recipient expires: a request nobody answered in time
    // was not accepted; an accepted session that never connected failed its handshake.
    QString reason;
    for (const auto &[id, row] : sessions) {
      if (row->receiveReference && row->accepted) {
        row->pendingPingT0 = now;
        pings.emplace_back(row->peerId, id);
      }
      const std::uint64_t limit = row->accepted ? kAcceptedLimitNs : kRequestLimitNs;
      if (now < row->startedNs || (!row->connected && now - row->startedNs > limit)) {
        expired.append(id);
        criticalExpired = criticalExpired || row->critical();
        if (row->sendVoice) {
          reason = row->accepted ? QStringLiteral("handshakeFailed") : QStringLiteral("requestRejected");
          setRecipient(*row, Recipient::State::Lost, reason);
        }
      }
    }
    for (const auto &[peerId, id] : pings) {
      QJsonObject ping = msg::clockPing(now);
      ping.insert(kSessionId, id);
      emit owner->outgoing(peerId, ping);
    }
    if (criticalExpired) {
      fail(QStringLiteral("handshakeFailed"));
      return;
    }
    if (expired.isEmpty())
      return;
    removeRows(expired);
    stopWithoutRecipients(reason);
    emit owner->changed();
  }
};

AudioSessionManager::AudioSessionManager(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this))
{
  AudioWorker *worker = d->worker.get();
  connect(worker, &AudioWorker::statusChanged, this,
          [this](const QString &role, const QString &status, const QString &error) {
            // A report queued by the worker before it ran a stop arrives after it: a role that no
            // session holds any more has no pipeline to report on. Errors always count.
            if (error.isEmpty() && !d->roleActive(role))
              return;
            if (!error.isEmpty())
              d->stopAll(error);
            emit statusChanged(role, status, error);
          });
  connect(worker, &AudioWorker::levelChanged, this, &AudioSessionManager::levelChanged);
  connect(worker, &AudioWorker::sourceMuted, this, [this](std::uint32_t next) { d->onSourceMuted(next); });
  d->timer->setInterval(kTickMs);
  connect(d->timer.get(), &QTimer::timeout, this, [this] { d->tick(); });
  d->timer->start();
}

AudioSessionManager::~AudioSessionManager()
{
  stop();
}

// Keys read: "peers" (the control channel's peer list), "recipientIds" (texts), "mode",
// "referencePeerId", "referenceDeviceId", "certificatePath" and "sourceId".
QString AudioSessionManager::start(const QVariantMap &parameters)
{
  if (d->sourceActive)
    return QStringLiteral("stopBeforeConfigure");
  const QStringList recipientIds = parameters.value(QStringLiteral("recipientIds")).toStringList();
  if (recipientIds.isEmpty())
    return QStringLiteral("noRecipients");
  if (recipientIds.size() > kMaxRecipients)
    return QStringLiteral("tooManyRecipients");
  // Any other mode (the page also knows "headphones") runs without echo reference.
  const bool speakerphone =
      parameters.value(QStringLiteral("mode")).toString() == QLatin1String("speakerphone");
  const QString referencePeerId = parameters.value(QStringLiteral("referencePeerId")).toString();
  const QString referenceDeviceId = parameters.value(QStringLiteral("referenceDeviceId")).toString();
  if (speakerphone && referenceDeviceId.isEmpty() && referencePeerId.isEmpty())
    return QStringLiteral("referenceUnavailable");
  d->certificatePath = parameters.value(QStringLiteral("certificatePath")).toString();

  QStringList targets = recipientIds;
  if (speakerphone && !referencePeerId.isEmpty())
    targets.append(referencePeerId);
  targets.removeDuplicates();
  const QVariantList peers = parameters.value(QStringLiteral("peers")).toList();
  if (peers.isEmpty())
    return QStringLiteral("peerUnavailable");
  for (const QString &target : targets)
    if (!peerEntry(peers, target))
      return QStringLiteral("peerUnavailable");

  d->sourceActive = true;
  d->muted = false;
  d->muteAcknowledged = false;
  d->referenceEnabled = speakerphone;
  d->sourceId = parameters.value(QStringLiteral("sourceId")).toString();
  d->recipients.clear();
  ++d->generation;
  if (speakerphone && referencePeerId.isEmpty()) {
    d->referenceSessionId = kLocalReferencePrefix + QString::number(d->generation);
    d->worker->setReferenceSession(d->referenceSessionId);
    // The local reference never leaves the worker, and its clock needs no offset.
    d->worker->loopReference(d->referenceSessionId);
    d->worker->startReference(referenceDeviceId, d->referenceSessionId);
  }
  for (const QString &target : targets) {
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Session *row = d->createSession(target, sessionId, peers);
    if (!row) {
      stop();
      return QStringLiteral("peerLimit");
    }
    row->sendVoice = recipientIds.contains(target);
    if (row->sendVoice)
      d->recipients.push_back({target, sessionId, Recipient::State::Waiting, QString()});
    row->receiveReference = speakerphone && target == referencePeerId;
    row->outputId = referenceDeviceId;
    if (row->receiveReference) {
      d->referenceSessionId = sessionId;
      d->worker->setReferenceSession(sessionId);
    }
    d->send(*row, msg::request(row->sendVoice, row->receiveReference, row->outputId));
  }
  d->worker->startSource(d->sourceId, speakerphone, d->generation);
  emit statusChanged(QStringLiteral("source"), QStringLiteral("starting"), QString());
  return QString();
}

void AudioSessionManager::stop()
{
  d->stopAll(QString());
}

void AudioSessionManager::mute(bool muted)
{
  const bool differs = muted != d->muted;
  d->muted = muted;
  const auto voiceRecipient = [](const Session &row) { return row.sendVoice && row.accepted; };
  if (differs && d->sourceActive && muted) {
    ++d->generation;
    d->publishGeneration();
    d->muteAcknowledged = false;
    d->worker->muteSource();
    d->sendEach(voiceRecipient, msg::muteAudio());
  } else if (d->sourceActive && !muted && d->muteAcknowledged) {
    d->muteAcknowledged = false;
    ++d->generation;
    d->publishGeneration();
    for (const auto &[id, row] : d->sessions)
      if (row->media && row->sendVoice)
        row->media->reportNextVoiceSent();
    d->sendEach(voiceRecipient, msg::resumeAudio(d->nextTimestamp));
    d->worker->startSource(d->sourceId, d->referenceEnabled, d->generation);
  }
  for (const auto &[id, row] : d->sessions) {
    if (!row->receiveVoice)
      continue;
    row->localMuted = muted;
    d->worker->muteReceiver(id, muted || row->remoteMuted, row->muteFrom());
  }
}

void AudioSessionManager::approve(const QString &id, bool accept, const QString &referenceDeviceId)
{
  Session *row = d->find(id);
  if (!row || !row->waitsForConsent())
    return;
  if (!accept) {
    d->send(*row, msg::reject(QString()));
    d->sessions.erase(id);
    emit changed();
    return;
  }
  if (row->sendReference && !referenceDeviceId.isEmpty())
    row->outputId = referenceDeviceId;
  row->accepted = true;
  row->startedNs = audioNowNs();
  if (!d->createMediaSession(*row)) {
    d->send(*row, msg::reject(QString()));
    d->sessions.erase(id);
    emit changed();
    return;
  }
  if (row->receiveVoice)
    d->worker->startReceiver(id, row->playbackOutputId);
  if (row->sendReference)
    d->worker->startReference(row->outputId, id);
  d->send(*row, msg::accept());
  emit changed();
}

void AudioSessionManager::handle(const QString &peerId, const QJsonObject &message, const QVariantList &peers,
                                 const QVariantMap &driver)
{
  const QString sessionId = msg::readText(message, kSessionId);
  const QString type = msg::readText(message, QStringLiteral("type"));
  Session *row = d->find(sessionId);
  if (type == msg::kRequestAudio) {
    if (!row)
      d->onRequest(peerId, sessionId, message, peers, driver);
    return;
  }
  // Everything else must come from the peer that owns the session.
  if (!row || row->peerId != peerId)
    return;
  if (type == msg::kStopAudio || type == msg::kRejectAudio) {
    d->onEnded(*row, message);
    return;
  }
  if (type == msg::kAcceptAudio) {
    if (!row->incoming && !row->accepted)
      d->onAccepted(*row);
    return;
  }
  if (!row->accepted)
    return;
  if (type == msg::kSdp || type == msg::kCandidate)
    d->onSignal(*row, message);
  else if (type == msg::kMuteAudio && row->receiveVoice)
    d->onMuteAudio(*row);
  else if (type == msg::kResumeAudio && row->receiveVoice)
    d->onResumeAudio(*row, message);
  else if (type == msg::kClockPing && row->sendReference)
    d->onClockPing(*row, message);
  else if (type == msg::kClockPong && row->receiveReference)
    d->onClockPong(*row, message);
  else if (type == msg::kReferenceClock && row->receiveReference)
    d->onReferenceClock(*row, message);
}

void AudioSessionManager::peerDisconnected(const QString &peerId)
{
  QStringList lost;
  for (const auto &[id, row] : d->sessions) {
    if (row->peerId != peerId)
      continue;
    d->setRecipient(*row, Recipient::State::Lost, QStringLiteral("peerUnavailable"));
    if (row->critical()) {
      d->fail(QStringLiteral("peerUnavailable"));
      return;
    }
    lost.append(id);
  }
  d->removeRows(lost);
  d->stopWithoutRecipients(QStringLiteral("peerUnavailable"));
  emit changed();
}

QVariantList AudioSessionManager::recipients() const
{
  QVariantList list;
  for (const Recipient &recipient : d->recipients)
    list.append(QVariantMap{{QStringLiteral("id"), recipient.peerId},
                            {QStringLiteral("state"), recipient.stateText()},
                            {QStringLiteral("reason"), recipient.reason}});
  return list;
}

QVariantList AudioSessionManager::pending() const
{
  QVariantList requests;
  for (const auto &[id, row] : d->sessions) {
    if (!row->waitsForConsent())
      continue;
    QString kind = QStringLiteral("microphone");
    if (row->sendReference)
      kind = row->receiveVoice ? QStringLiteral("microphoneAndReference") : QStringLiteral("reference");
    requests.append(QVariantMap{{QStringLiteral("id"), id},
                                {QStringLiteral("peerId"), row->peerId},
                                {QStringLiteral("name"), row->peerId.left(12)},
                                {QStringLiteral("host"), row->host},
                                {QStringLiteral("fingerprint"), row->fingerprint},
                                {QStringLiteral("kind"), kind},
                                {QStringLiteral("outputId"), row->outputId}});
  }
  return requests;
}

} // namespace brimlock::audio
