#include "gui/audio/AudioSessionManager.h"

#include "gui/audio/AudioClock.h"
#include "gui/audio/AudioSessionMessages.h"
#include "gui/audio/AudioWorker.h"
#include "gui/audio/MediaSession.h"
#include "gui/audio/session/ConsentRequests.h"
#include "gui/audio/session/MediaRouter.h"
#include "gui/audio/session/RecipientList.h"
#include "gui/audio/session/SessionTable.h"
#include "gui/audio/session/SessionText.h"
#include "gui/audio/session/SourceMute.h"
#include "settings/Settings.h"

#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace brimlock::audio {

namespace msg = sessionmessage;

namespace {

constexpr qsizetype kMaxRecipients = 8;
constexpr int kTickMs = 1000;

const QString kLocalReferencePrefix = QStringLiteral("local-");

} // namespace

struct AudioSessionManager::Impl
{
  explicit Impl(AudioSessionManager *manager) : owner(manager) {}

  AudioSessionManager *owner;
  std::unique_ptr<AudioWorker> worker = std::make_unique<AudioWorker>();
  std::unique_ptr<QTimer> timer = std::make_unique<QTimer>();
  SessionTable table;
  ConsentRequests consents{table};
  MediaRouter router{*worker};
  SourceMute sourceMute;
  RecipientList recipients;
  // Media sessions of rows that failed while the session itself was reporting; they go from the
  // event loop, or with the manager.
  std::vector<std::unique_ptr<MediaSession>> retired;
  QString certificatePath;
  bool stopping = false;
  bool sourceActive = false;
  bool referenceEnabled = false;
  QString sourceId;
  QString referenceSessionId;

  // What became of the voice recipient of a source's row; other rows have none.
  void setRecipient(const Session &row, RecipientState state, AudioError reason = AudioError::None)
  {
    if (!row.roles.incoming && row.roles.sendVoice)
      recipients.set(row.sessionId, state, reason);
  }

  void send(const Session &row, QJsonObject message)
  {
    emit owner->outgoing(row.peerId, msg::addressed(std::move(message), row.sessionId));
  }

  // Sends one message on every row that passes the test, in table order. The rows are collected
  // first: a receiver of `outgoing` may call back into the manager.
  template <typename Test> void sendEach(Test test, const QJsonObject &message)
  {
    std::vector<std::pair<QString, QString>> targets;
    for (const auto &[id, row] : table.rows())
      if (test(*row))
        targets.emplace_back(row->peerId, id);
    for (const auto &[peerId, id] : targets)
      emit owner->outgoing(peerId, msg::addressed(message, id));
  }

  // Ends every session and pipeline. Each role is reported idle with the reason of the end: the
  // controller publishes every report at once, so with an empty error first and the reason
  // after, the page would be shown a share that ended for no reason.
  void stopAll(AudioError error)
  {
    if (stopping)
      return;
    stopping = true;
    SessionTable::Rows taken = table.takeAll();
    sourceActive = false;
    sourceMute.restart();
    worker->stopAudio();
    for (const auto &[id, row] : taken)
      emit owner->outgoing(row->peerId, msg::addressed(msg::stop(), id));
    taken.clear();
    referenceSessionId.clear();
    recipients.shareEnded(error);
    stopping = false;
    for (const AudioRole role : {AudioRole::Source, AudioRole::Receiver, AudioRole::Reference})
      emit owner->statusChanged(role, AudioStatus::Idle, error);
    emit owner->changed();
  }

  // Ends all audio and reports why, with the role "source" and the status "idle".
  void fail(AudioError error)
  {
    stopAll(error);
    emit owner->statusChanged(AudioRole::Source, AudioStatus::Idle, error);
  }

  // After rows were removed for that reason: a source without voice recipients has nothing left
  // to do, and its user learns why the share ended.
  void stopWithoutRecipients(AudioError reason)
  {
    if (sourceActive && !table.anyVoiceRecipient())
      fail(reason);
  }

  // Whether a session or the source still holds the worker's pipeline of that role.
  bool roleActive(AudioRole role) const
  {
    if (role == AudioRole::Source)
      return sourceActive;
    const bool receiver = role == AudioRole::Receiver;
    if (!receiver && referenceSessionId.startsWith(kLocalReferencePrefix))
      return true;
    return table.holdsPipeline(receiver);
  }

  bool createMediaSession(Session &row)
  {
    std::unique_ptr<MediaSession> media;
    try {
      media = std::make_unique<MediaSession>(row.sessionId, row.peer.localAddress, row.peer.host,
                                             row.peer.fingerprint, certificatePath);
    } catch (const std::exception &) {
      return false;
    }
    const QString id = row.sessionId;
    QObject::connect(media.get(), &MediaSession::signaling, owner, [this, id](const QJsonObject &message) {
      if (Session *session = table.find(id))
        send(*session, message);
    });
    QObject::connect(media.get(), &MediaSession::voiceSent, owner, [this, id] { onVoiceSent(id); });
    QObject::connect(media.get(), &MediaSession::referenceCaptured, owner,
                     [this, id](std::uint32_t timestamp, std::uint64_t capturedAt) {
                       onReferenceCaptured(id, timestamp, capturedAt);
                     });
    QObject::connect(media.get(), &MediaSession::stateChanged, owner,
                     [this, id](MediaState state) { onMediaState(id, state); });
    row.media = std::move(media);
    router.attach(row, sourceMute.generation());
    return true;
  }

  // Removes a row; the worker lets go of its media session's rings.
  void eraseRow(const QString &id)
  {
    const std::unique_ptr<Session> row = table.take(id);
    if (row && row->media)
      router.detach(id);
  }

  void removeRows(const QStringList &ids)
  {
    for (const QString &id : ids)
      eraseRow(id);
  }

  void onMediaState(const QString &id, MediaState state)
  {
    Session *row = table.find(id);
    if (!row)
      return;
    if (state == MediaState::Connected) {
      row->state = SessionState::Connected;
      setRecipient(*row, RecipientState::Listening);
      emit owner->changed();
      // The reference peer's playback can come only from now on, which may be long after the
      // source started: its user took a while to accept, or a busy computer took a while to
      // connect. The worker waits for the reference from now.
      if (row->roles.receiveReference && id == referenceSessionId)
        worker->setReferenceSession(id);
      return;
    }
    if (state == MediaState::Other)
      return;
    // A source's plain voice row outlives a connection that is only interrupted: it may come
    // back, and if it does not, "failed" follows.
    if (!row->critical() && state == MediaState::Disconnected)
      return;
    // A connection that never came up failed its handshake: the media element also reports a
    // description it turned down as "failed".
    rowFailed(*row, row->connected() ? AudioError::PeerUnavailable : AudioError::HandshakeFailed);
  }

  // One session failed. A critical one ends all audio with the reason; a source's plain voice row
  // ends only itself, and the share once no voice recipient is left, with the same reason. The
  // peer is not told: its own side fails or expires with its own reason.
  void rowFailed(Session &row, AudioError reason)
  {
    setRecipient(row, RecipientState::Lost, reason);
    if (row.critical()) {
      fail(reason);
      return;
    }
    // The media session may be the one reporting the failure: it goes once its report is over.
    if (row.media) {
      router.detach(row.sessionId);
      retired.push_back(std::move(row.media));
      QMetaObject::invokeMethod(
          owner, [this] { retired.clear(); }, Qt::QueuedConnection);
    }
    table.take(row.sessionId);
    stopWithoutRecipients(reason);
    emit owner->changed();
  }

  // --- Received messages ---

  void onRequest(const QString &peerId, const QString &sessionId, const QJsonObject &message,
                 const QVariantList &peers, const QVariantMap &driver)
  {
    const std::optional<msg::Request> request = msg::readRequest(message);
    if (!request)
      return;
    const bool driverInstalled = driver.value(QStringLiteral("installed")) == QVariant(true);
    if (const std::optional<AudioError> refusal = consents.refusal(*request, driverInstalled)) {
      replyRefusal(peerId, sessionId, *refusal);
      return;
    }
    const QString playbackOutputId = driver.value(QStringLiteral("outputId")).toString();
    if (!consents.admit(peerId, sessionId, *request, peers, playbackOutputId, audioNowNs()))
      return;
    certificatePath = Settings::value(Settings::Security::Certificate).toString();
    emit owner->changed();
  }

  // The early refusals have no row: they answer the request's own id.
  void replyRefusal(const QString &peerId, const QString &sessionId, AudioError error)
  {
    emit owner->outgoing(peerId, msg::addressed(msg::reject(error), sessionId));
  }

  void onAccepted(Session &row)
  {
    row.state = SessionState::Accepted;
    row.startedNs = audioNowNs();
    if (!createMediaSession(row) || !row.media->offer(row.roles.sendVoice, row.roles.receiveReference))
      rowFailed(row, AudioError::HandshakeFailed);
  }

  // A peer's "stopAudio" or "rejectAudio". On a critical row everything ends with the peer's
  // reason, none when it gave none (a source whose user stopped). A share that ends because its
  // last voice recipient left says why: with the peer's reason; for a refusal that gives none (the
  // person said no, or the acceptance failed) with "requestRejected"; for a recipient that
  // stopped without one (its user stopped receiving, or it failed on its own side) with
  // "peerUnavailable".
  void onEnded(Session &row, const QJsonObject &message, bool refused)
  {
    AudioError reason = msg::readError(message);
    // A recipient's critical row ends with its source's own reason, none when its user stopped.
    if (reason == AudioError::None && !row.roles.incoming)
      reason = refused ? AudioError::RequestRejected : AudioError::PeerUnavailable;
    setRecipient(row, refused ? RecipientState::Refused : RecipientState::Lost, reason);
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
      rowFailed(row, AudioError::HandshakeFailed);
  }

  // --- Media plane ---

  // A media session handed a voice packet to the network.
  void onVoiceSent(const QString &id)
  {
    const Session *row = table.find(id);
    if (row && row->roles.sendVoice && row->accepted() && sourceActive && !sourceMute.muted())
      emit owner->statusChanged(AudioRole::Source, AudioStatus::Sharing, AudioError::None);
  }

  // The reference peer tells the source when its reference was captured.
  void onReferenceCaptured(const QString &id, std::uint32_t timestamp, std::uint64_t capturedAt)
  {
    const Session *row = table.find(id);
    if (row && row->roles.sendReference && row->accepted())
      send(*row, msg::referenceClock(timestamp, capturedAt));
  }

  void onSourceMuted(std::uint32_t next)
  {
    // The user unmuted before the worker confirmed: resume now.
    if (sourceMute.acknowledge(next, sourceActive))
      owner->mute(false);
  }

  void onMuteAudio(Session &row)
  {
    row.playback.remote = true;
    worker->muteReceiver(row.sessionId, true, row.muteFrom());
  }

  void onResumeAudio(Session &row, const QJsonObject &message)
  {
    const std::optional<std::uint32_t> minimum = msg::readMinimumTimestamp(message);
    if (!minimum)
      return;
    row.playback.remote = false;
    worker->muteReceiver(row.sessionId, row.playback.local, *minimum);
  }

  void onClockPing(Session &row, const QJsonObject &message)
  {
    const std::uint64_t t1 = audioNowNs();
    send(row, msg::clockPong(message, t1, audioNowNs()));
  }

  void onClockPong(Session &row, const QJsonObject &message)
  {
    const std::optional<msg::PongTimes> pong = msg::readPong(message);
    const std::uint64_t t3 = audioNowNs();
    if (pong && row.clock.answerReceived(pong->t0, pong->t1, pong->t2, t3))
      forwardClock(row);
  }

  void onReferenceClock(Session &row, const QJsonObject &message)
  {
    const std::optional<msg::CaptureTime> capture = msg::readReferenceClock(message);
    if (capture && row.clock.captureReceived(capture->timestamp, capture->hostNs))
      forwardClock(row);
  }

  // The worker gets the newest pair with the newest offset whenever either changes.
  void forwardClock(const Session &row)
  {
    const std::optional<SessionClock::Pair> pair = row.clock.pair();
    if (row.roles.receiveReference && pair)
      worker->referenceClock(row.sessionId, pair->timestamp, pair->hostNs, pair->offsetNs);
  }

  // --- Timer ---

  void tick()
  {
    const std::uint64_t now = audioNowNs();
    std::vector<std::pair<QString, QString>> pings;
    for (const auto &[id, row] : table.rows()) {
      if (row->roles.receiveReference && row->accepted()) {
        row->clock.pingSent(now);
        pings.emplace_back(row->peerId, id);
      }
    }
    const QStringList expired = table.expiredIds(now);
    bool criticalExpired = false;
    // Why a share ends when its last voice recipient expires: a request nobody answered in time
    // was not accepted; an accepted session that never connected failed its handshake.
    AudioError reason = AudioError::None;
    for (const QString &id : expired) {
      const Session &row = *table.find(id);
      criticalExpired = criticalExpired || row.critical();
      if (row.roles.sendVoice) {
        reason = row.accepted() ? AudioError::HandshakeFailed : AudioError::RequestRejected;
        setRecipient(row, RecipientState::Lost, reason);
      }
    }
    for (const auto &[peerId, id] : pings)
      emit owner->outgoing(peerId, msg::addressed(msg::clockPing(now), id));
    if (criticalExpired) {
      fail(AudioError::HandshakeFailed);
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
          [this](AudioRole role, AudioStatus status, AudioError error) {
            // A report queued by the worker before it ran a stop arrives after it: a role that no
            // session holds any more has no pipeline to report on. Errors always count.
            if (error == AudioError::None && !d->roleActive(role))
              return;
            if (error != AudioError::None)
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
AudioError AudioSessionManager::start(const QVariantMap &parameters)
{
  if (d->sourceActive)
    return AudioError::StopBeforeConfigure;
  const QStringList recipientIds = parameters.value(QStringLiteral("recipientIds")).toStringList();
  if (recipientIds.isEmpty())
    return AudioError::NoRecipients;
  if (recipientIds.size() > kMaxRecipients)
    return AudioError::TooManyRecipients;
  // Any other mode (the page also knows "headphones") runs without echo reference.
  const bool speakerphone =
      modeFromText(parameters.value(QStringLiteral("mode")).toString()) == AudioMode::Speakerphone;
  const QString referencePeerId = parameters.value(QStringLiteral("referencePeerId")).toString();
  const QString referenceDeviceId = parameters.value(QStringLiteral("referenceDeviceId")).toString();
  if (speakerphone && referenceDeviceId.isEmpty() && referencePeerId.isEmpty())
    return AudioError::ReferenceUnavailable;
  d->certificatePath = parameters.value(QStringLiteral("certificatePath")).toString();

  QStringList targets = recipientIds;
  if (speakerphone && !referencePeerId.isEmpty())
    targets.append(referencePeerId);
  targets.removeDuplicates();
  const QVariantList peers = parameters.value(QStringLiteral("peers")).toList();
  if (peers.isEmpty())
    return AudioError::PeerUnavailable;
  for (const QString &target : targets)
    if (!SessionTable::peerEntry(peers, target))
      return AudioError::PeerUnavailable;

  d->sourceActive = true;
  d->sourceMute.restart();
  d->referenceEnabled = speakerphone;
  d->sourceId = parameters.value(QStringLiteral("sourceId")).toString();
  d->recipients.clear();
  const std::uint64_t generation = d->sourceMute.generation();
  if (speakerphone && referencePeerId.isEmpty()) {
    d->referenceSessionId = kLocalReferencePrefix + QString::number(generation);
    d->worker->setReferenceSession(d->referenceSessionId);
    // The local reference never leaves the worker, and its clock needs no offset.
    d->worker->loopReference(d->referenceSessionId);
    d->worker->startReference(referenceDeviceId, d->referenceSessionId);
  }
  for (const QString &target : targets) {
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Session *row = d->table.create(target, sessionId, peers, audioNowNs());
    if (!row) {
      stop();
      return AudioError::PeerLimit;
    }
    row->roles.sendVoice = recipientIds.contains(target);
    if (row->roles.sendVoice)
      d->recipients.add(target, sessionId);
    row->roles.receiveReference = speakerphone && target == referencePeerId;
    row->outputId = referenceDeviceId;
    if (row->roles.receiveReference) {
      d->referenceSessionId = sessionId;
      d->worker->setReferenceSession(sessionId);
    }
    d->send(*row, msg::request(row->roles.sendVoice, row->roles.receiveReference, row->outputId));
  }
  d->worker->startSource(d->sourceId, speakerphone, generation);
  emit statusChanged(AudioRole::Source, AudioStatus::Starting, AudioError::None);
  return AudioError::None;
}

void AudioSessionManager::stop()
{
  d->stopAll(AudioError::None);
}

void AudioSessionManager::mute(bool muted)
{
  const auto voiceRecipient = [](const Session &row) { return row.roles.sendVoice && row.accepted(); };
  switch (d->sourceMute.request(muted, d->sourceActive)) {
  case SourceMute::Step::Mute:
    d->router.publishGeneration(d->table, d->sourceMute.generation());
    d->worker->muteSource();
    d->sendEach(voiceRecipient, msg::muteAudio());
    break;
  case SourceMute::Step::Resume:
    d->router.publishGeneration(d->table, d->sourceMute.generation());
    d->router.reportNextVoiceSent(d->table);
    d->sendEach(voiceRecipient, msg::resumeAudio(d->sourceMute.nextTimestamp()));
    d->worker->startSource(d->sourceId, d->referenceEnabled, d->sourceMute.generation());
    break;
  case SourceMute::Step::None:
    break;
  }
  for (const auto &[id, row] : d->table.rows()) {
    if (!row->roles.receiveVoice)
      continue;
    row->playback.local = muted;
    d->worker->muteReceiver(id, muted || row->playback.remote, row->muteFrom());
  }
}

void AudioSessionManager::approve(const QString &id, bool accept, const QString &referenceDeviceId)
{
  Session *row = d->consents.waiting(id);
  if (!row)
    return;
  if (!accept) {
    d->send(*row, msg::reject(AudioError::None));
    d->table.take(id);
    emit changed();
    return;
  }
  ConsentRequests::accept(*row, referenceDeviceId, audioNowNs());
  if (!d->createMediaSession(*row)) {
    d->send(*row, msg::reject(AudioError::None));
    d->table.take(id);
    emit changed();
    return;
  }
  if (row->roles.receiveVoice)
    d->worker->startReceiver(id, row->playbackOutputId);
  if (row->roles.sendReference)
    d->worker->startReference(row->outputId, id);
  d->send(*row, msg::accept());
  emit changed();
}

void AudioSessionManager::handle(const QString &peerId, const QJsonObject &message, const QVariantList &peers,
                                 const QVariantMap &driver)
{
  const QString sessionId = msg::readSessionId(message);
  const msg::MessageType type = msg::readType(message);
  Session *row = d->table.find(sessionId);
  if (type == msg::MessageType::RequestAudio) {
    if (!row)
      d->onRequest(peerId, sessionId, message, peers, driver);
    return;
  }
  // Everything else must come from the peer that owns the session.
  if (!row || row->peerId != peerId)
    return;
  if (type == msg::MessageType::StopAudio || type == msg::MessageType::RejectAudio) {
    d->onEnded(*row, message, type == msg::MessageType::RejectAudio);
    return;
  }
  if (type == msg::MessageType::AcceptAudio) {
    if (!row->roles.incoming && !row->accepted())
      d->onAccepted(*row);
    return;
  }
  if (!row->accepted())
    return;
  switch (type) {
  case msg::MessageType::Sdp:
  case msg::MessageType::Candidate:
    d->onSignal(*row, message);
    break;
  case msg::MessageType::MuteAudio:
    if (row->roles.receiveVoice)
      d->onMuteAudio(*row);
    break;
  case msg::MessageType::ResumeAudio:
    if (row->roles.receiveVoice)
      d->onResumeAudio(*row, message);
    break;
  case msg::MessageType::ClockPing:
    if (row->roles.sendReference)
      d->onClockPing(*row, message);
    break;
  case msg::MessageType::ClockPong:
    if (row->roles.receiveReference)
      d->onClockPong(*row, message);
    break;
  case msg::MessageType::ReferenceClock:
    if (row->roles.receiveReference)
      d->onReferenceClock(*row, message);
    break;
  default:
    break;
  }
}

void AudioSessionManager::peerDisconnected(const QString &peerId)
{
  QStringList lost;
  for (const auto &[id, row] : d->table.rows()) {
    if (row->peerId != peerId)
      continue;
    d->setRecipient(*row, RecipientState::Lost, AudioError::PeerUnavailable);
    if (row->critical()) {
      d->fail(AudioError::PeerUnavailable);
      return;
    }
    lost.append(id);
  }
  d->removeRows(lost);
  d->stopWithoutRecipients(AudioError::PeerUnavailable);
  emit changed();
}

QVariantList AudioSessionManager::recipients() const
{
  return d->recipients.toList();
}

QVariantList AudioSessionManager::pending() const
{
  return d->consents.pending();
}

} // namespace brimlock::audio
