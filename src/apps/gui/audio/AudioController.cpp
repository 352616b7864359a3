#include "gui/audio/AudioController.h"

#include "gui/audio/AudioBackend.h"
#include "gui/audio/AudioPowerMonitor.h"
#include "gui/audio/AudioSessionManager.h"
#include "gui/audio/CoreAudioDevices.h"
#include "gui/audio/peers/AudioDiscovery.h"
#include "gui/audio/session/SessionText.h"
#include "settings/Settings.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brimlock::audio {

namespace {

using Map = QMap<QString, QVariant>;

const QString kStatus = QStringLiteral("status");
const QString kSourceId = QStringLiteral("sourceId");
const QString kMode = QStringLiteral("mode");
const QString kReferencePeerId = QStringLiteral("referencePeerId");
const QString kReferenceDeviceId = QStringLiteral("referenceDeviceId");
const QString kRecipientIds = QStringLiteral("recipientIds");
const QString kMuted = QStringLiteral("muted");
const QString kInputLevel = QStringLiteral("inputLevel");
const QString kPeers = QStringLiteral("peers");
const QString kPendingConsents = QStringLiteral("pendingConsents");
// How many pairing requests were turned away because too many already waited for the user.
const QString kTurnedAwayRequests = QStringLiteral("turnedAwayRequests");
const QString kError = QStringLiteral("error");
const QString kCapabilities = QStringLiteral("capabilities");
const QString kListening = QStringLiteral("listening");
const QString kDiscoveryHints = QStringLiteral("discoveryHints");
const QString kInputs = QStringLiteral("inputs");
const QString kOutputs = QStringLiteral("outputs");
const QString kDriver = QStringLiteral("driver");
const QString kId = QStringLiteral("id");
const QString kKind = QStringLiteral("kind");
const QString kRecipients = QStringLiteral("recipients");
const QString kEndReason = QStringLiteral("endReason");
const QString kAwaitingPermission = QStringLiteral("awaitingPermission");

const QString kMonitoringCapability = QStringLiteral("monitoring");
const QString kTransportCapability = QStringLiteral("transportReady");
const QString kReceiverCapability = QStringLiteral("receiverReady");
const QString kGranted = QStringLiteral("granted");
const QString kPermissionRequired = toText(AudioError::MicrophonePermissionRequired);
const QString kMonitorStart = QStringLiteral("audioMonitorStart");
const QString kShareStart = QStringLiteral("audioStart");
const QString kNotDetermined = QStringLiteral("notDetermined");

const QString kIdle = toText(AudioStatus::Idle);
const QString kMonitoring = toText(AudioStatus::Monitoring);
const QString kPairKind = QStringLiteral("pair");

// The order in which the choices are stored.
const QStringList kStoredKeys = {kSourceId, kMode, kReferencePeerId, kReferenceDeviceId, kRecipientIds};

// The state key of a pipeline's status: "sourceStatus", "receiverStatus", "referenceStatus".
QString statusKey(AudioRole role)
{
  return toText(role) + QStringLiteral("Status");
}

const QStringList kRoleStatusKeys = {statusKey(AudioRole::Source), statusKey(AudioRole::Receiver),
                                     statusKey(AudioRole::Reference)};

QString certificatePath()
{
  return Settings::value(Settings::Security::Certificate).toString();
}

QString settingsKey(const QString &stateKey)
{
  return QStringLiteral("internalConfig/audio/%1").arg(stateKey);
}

// The "id" of the last entry whose "id" is uid; empty when none is.
QString lastMatchingId(const QVariantList &devices, const QString &uid)
{
  QString found;
  for (const QVariant &device : devices) {
    const QString id = device.toMap().value(kId).toString();
    if (id == uid) {
      found = id;
    }
  }
  return found;
}

bool containsDevice(const QVariantList &devices, const QString &uid)
{
  return std::any_of(devices.begin(), devices.end(),
                     [&uid](const QVariant &device) { return device.toMap().value(kId).toString() == uid; });
}

} // namespace

AudioController::AudioController(QObject *parent) : AudioController(createAudioBackend(), parent) {}

AudioController::AudioController(std::unique_ptr<AudioBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{
  const QString mode = Settings::value(settingsKey(kMode)).toString();
  m_state = {
      {kStatus, kIdle},
      {kSourceId, Settings::value(settingsKey(kSourceId)).toString()},
      {kMode, mode.isEmpty() ? toText(AudioMode::Speakerphone) : mode},
      {kReferencePeerId, Settings::value(settingsKey(kReferencePeerId)).toString()},
      {kReferenceDeviceId, Settings::value(settingsKey(kReferenceDeviceId)).toString()},
      {kRecipientIds, Settings::value(settingsKey(kRecipientIds)).toStringList()},
      {kMuted, false},
      {kInputLevel, 0.0},
      {kPeers, QVariantList()},
      {kPendingConsents, QVariantList()},
      {kTurnedAwayRequests, 0},
      {kError, QString()},
      {QStringLiteral("maxRecipients"), kMaxRecipients},
      {kCapabilities, Map{{QStringLiteral("protocolVersion"), AudioControlService::kProtocolVersion},
                          {kMonitoringCapability, false},
                          {kTransportCapability, false},
                          {kReceiverCapability, false},
                          {QStringLiteral("echoCancellationReady"), false},
                          {QStringLiteral("discoveryReady"), false}}},
      {kListening, false},
      {kDiscoveryHints, QVariantList()},
      {kRecipients, QVariantList()},
      {kEndReason, QString()},
      {kAwaitingPermission, false},
  };

  connect(&m_service, &AudioControlService::changed, this, [this] {
    m_state.insert(kPeers, m_service.peers());
    m_state.insert(kTurnedAwayRequests, m_service.turnedAwayRequests());
    updatePending();
    emit changed();
  });
  // The answer to a dial comes later than the command's: the page shows it as the latest error.
  connect(&m_service, &AudioControlService::dialFailed, this, [this](const QString &code) {
    m_state.insert(kError, code);
    emit changed();
  });

  m_sessions = std::make_shared<AudioSessionManager>(this);
  {
    Map capabilities = m_state.value(kCapabilities).toMap();
    capabilities.insert(QStringLiteral("echoCancellationReady"), true);
    m_state.insert(kCapabilities, capabilities);
  }
  wireSessions();

  m_discovery = std::make_unique<AudioDiscovery>(this);
  {
    Map capabilities = m_state.value(kCapabilities).toMap();
    capabilities.insert(QStringLiteral("discoveryReady"), m_discovery->available());
    m_state.insert(kCapabilities, capabilities);
  }
  m_state.insert(kDiscoveryHints, QVariantList());
  connect(m_discovery.get(), &AudioDiscovery::changed, this, [this] {
    m_state.insert(kDiscoveryHints, m_discovery->stateHints());
    emit changed();
  });

  // Both the sleep and the wake end all audio activity: devices, peers and the network may
  // have changed in between. Receiving stays off until the user turns it on again.
  // What it ended is said on the page: the person did not stop it.
  m_powerMonitor = createAudioPowerMonitor(this, [this] {
    const bool active = m_state.value(kStatus).toString() != kIdle || m_state.value(kListening).toBool() ||
                        !m_afterPermission.isEmpty();
    command(QStringLiteral("audioReceive"), {{QStringLiteral("enabled"), false}});
    if (active) {
      ended(AudioError::SystemSleep);
      emit changed();
    }
  });

  // The answer comes on a thread of the system; the back end drops it once it is gone, and Qt
  // drops a posted call whose controller is gone. Invoked by name, so that the posted call owns
  // its copy of the answer and ends on this thread: a posted functor would be shared with the
  // system's thread under a count kept inside Qt, and destroyed by whichever side lets go last.
  m_backend->setPermissionAnswered([this](bool granted) {
    QMetaObject::invokeMethod(this, "permissionAnswered", Qt::QueuedConnection, Q_ARG(bool, granted));
  });

  refresh();
  m_timer.setInterval(kStatusTickMs);
  connect(&m_timer, &QTimer::timeout, this, &AudioController::statusTick);
}

void AudioController::wireSessions()
{
  AudioSessionManager *sessions = m_sessions.get();
  connect(sessions, &AudioSessionManager::outgoing, this,
          [this](const QString &peerId, const QJsonObject &message) { m_service.send(peerId, message); });
  connect(&m_service, &AudioControlService::message, this,
          [this](const QString &peerId, const QJsonObject &message) {
            m_sessions->handle(peerId, message, m_service.peers(), m_state.value(kDriver).toMap());
          });
  connect(&m_service, &AudioControlService::disconnected, sessions, &AudioSessionManager::peerDisconnected);
  connect(sessions, &AudioSessionManager::changed, this, [this] {
    updatePending();
    m_state.insert(kRecipients, m_sessions->recipients());
    emit changed();
  });
  connect(sessions, &AudioSessionManager::statusChanged, this,
          [this](AudioRole role, AudioStatus status, AudioError error) {
            m_state.insert(statusKey(role), toText(status));
            updateStatus();
            m_state.insert(kError, toText(error));
            // A report with an error is an end of the audio that the person did not ask for.
            if (error != AudioError::None) {
              m_state.insert(kEndReason, toText(error));
            }
            m_state.insert(kRecipients, m_sessions->recipients());
            emit changed();
          });
  connect(sessions, &AudioSessionManager::levelChanged, this, [this](double level) {
    m_state.insert(kInputLevel, level);
    emit levelChanged(level);
  });
}

AudioController::~AudioController()
{
  blockSignals(true);
  m_backend->setPermissionAnswered({});
  m_powerMonitor.reset();
  stop();
  if (m_discovery) {
    disconnect(m_discovery.get(), nullptr, this, nullptr);
    m_discovery->stop();
    m_discovery.reset();
  }
  if (m_sessions) {
    disconnect(m_sessions.get(), nullptr, this, nullptr);
    disconnect(&m_service, nullptr, m_sessions.get(), nullptr);
    m_sessions.reset();
  }
  disconnect(&m_service, nullptr, this, nullptr);
  m_service.close();
}

QMap<QString, QVariant> AudioController::state() const
{
  return m_state;
}

QString AudioController::command(const QString &action, const QMap<QString, QVariant> &params)
{
  const Handler handler = handlerFor(action);
  const QString code =
      handler != nullptr ? (this->*handler)(params) : toText(AudioError::UnknownAudioCommand);
  m_state.insert(kError, code);
  emit changed();
  return code;
}

AudioController::Handler AudioController::handlerFor(const QString &action)
{
  static const QHash<QString, Handler> handlers = {
      {QStringLiteral("audioConfigure"), &AudioController::configure},
      {QStringLiteral("audioConnect"), &AudioController::connectPeer},
      {QStringLiteral("audioReceive"), &AudioController::receive},
      {QStringLiteral("audioAccept"), &AudioController::accept},
      {QStringLiteral("audioReject"), &AudioController::reject},
      {QStringLiteral("audioRefresh"), &AudioController::refreshCommand},
      {QStringLiteral("audioStop"), &AudioController::stopCommand},
      {QStringLiteral("audioMonitorStop"), &AudioController::stopCommand},
      {kMonitorStart, &AudioController::startMonitor},
      {QStringLiteral("audioMute"), &AudioController::mute},
      {kShareStart, &AudioController::startSharing},
      {QStringLiteral("audioForget"), &AudioController::forget},
  };
  return handlers.value(action, nullptr);
}

QString AudioController::configure(const QMap<QString, QVariant> &params)
{
  if (m_state.value(kStatus).toString() != kIdle) {
    return toText(AudioError::StopBeforeConfigure);
  }
  const Map draft =
      params.contains(QStringLiteral("draft")) ? params.value(QStringLiteral("draft")).toMap() : params;
  const auto chosen = [&draft, this](const QString &key) { return draft.value(key, m_state.value(key)); };

  const QString mode = chosen(kMode).toString();
  if (!modeFromText(mode)) {
    return toText(AudioError::InvalidMode);
  }
  const QStringList recipients = chosen(kRecipientIds).toStringList();
  if (recipients.size() > kMaxRecipients) {
    return toText(AudioError::TooManyRecipients);
  }
  QSet<QString> seen;
  for (const QString &recipient : recipients) {
    if (recipient.isEmpty() || recipient.size() > kMaxRecipientIdLength || seen.contains(recipient)) {
      return toText(AudioError::InvalidRecipient);
    }
    seen.insert(recipient);
  }
  const QString sourceId = chosen(kSourceId).toString();
  const QString referencePeerId = chosen(kReferencePeerId).toString();
  const QString referenceDeviceId = chosen(kReferenceDeviceId).toString();
  for (const QString *device : {&sourceId, &referencePeerId, &referenceDeviceId}) {
    if (device->size() > kMaxDeviceIdLength) {
      return toText(AudioError::InvalidDevice);
    }
  }
  if (!Settings::isWritable()) {
    return toText(AudioError::SettingsReadOnly);
  }

  m_state.insert(kMode, mode);
  m_state.insert(kRecipientIds, recipients);
  m_state.insert(kSourceId, sourceId);
  m_state.insert(kReferencePeerId, referencePeerId);
  m_state.insert(kReferenceDeviceId, referenceDeviceId);
  for (const QString &key : kStoredKeys) {
    Settings::setValue(settingsKey(key), m_state.value(key));
  }
  // The audio choices are the GUI's own: the core reads none of them, so saving them must not
  // tell the window that the server settings changed (that would restart a running core).
  Settings::save(false);
  emit changed();
  return {};
}

void AudioController::refresh()
{
  const QVariantList inputs = m_backend->inputDevices();
  const QVariantList outputs = m_backend->outputDevices();
  const QString permission = m_backend->microphonePermission();
  m_state.insert(kInputs, inputs);
  m_state.insert(kOutputs, outputs);
  m_state.insert(QStringLiteral("permissions"),
                 Map{{QStringLiteral("microphone"), permission},
                     {QStringLiteral("systemAudio"), QStringLiteral("notDetermined")}});

  const QString inputId = lastMatchingId(inputs, QLatin1String(kDriverMicrophoneUid));
  const QString outputId = lastMatchingId(outputs, QLatin1String(kDriverBridgeUid));
  const bool driverInstalled = !inputId.isEmpty() && !outputId.isEmpty();
  m_state.insert(kDriver, Map{{QStringLiteral("installed"), driverInstalled},
                              {QStringLiteral("inputId"), inputId},
                              {QStringLiteral("outputId"), outputId},
                              {QStringLiteral("version"), 0}});

  const bool microphone = std::any_of(inputs.begin(), inputs.end(), [](const QVariant &device) {
    return !device.toMap().value(QStringLiteral("virtual")).toBool();
  });
  const bool capture = microphone && permission == kGranted;
  Map capabilities = m_state.value(kCapabilities).toMap();
  capabilities.insert(kMonitoringCapability, capture);
  capabilities.insert(kTransportCapability, capture);
  capabilities.insert(kReceiverCapability, driverInstalled);
  m_state.insert(kCapabilities, capabilities);
  emit changed();
}

void AudioController::stop()
{
  waitForPermission({});
  m_sessions->stop();
  for (const QString &key : kRoleStatusKeys) {
    m_state.insert(key, QString());
  }
  m_state.insert(kMuted, false);
  m_timer.stop();
  m_backend->stopInput();
  m_state.insert(kInputLevel, 0.0);
  m_state.insert(kStatus, kIdle);
  emit levelChanged(0.0);
}

void AudioController::updateStatus()
{
  for (const QString &key : kRoleStatusKeys) {
    const QString status = m_state.value(key).toString();
    if (!status.isEmpty() && status != kIdle) {
      m_state.insert(kStatus, status);
      return;
    }
  }
  m_state.insert(kStatus, kIdle);
}

void AudioController::updatePending()
{
  QVariantList pending = m_service.pending();
  if (m_sessions) {
    pending.append(m_sessions->pending());
  }
  m_state.insert(kPendingConsents, pending);
}

QString AudioController::receive(const QMap<QString, QVariant> &params)
{
  if (params.value(QStringLiteral("enabled"), false).toBool()) {
    const QString code = m_service.listen(certificatePath());
    m_state.insert(kListening, code.isEmpty());
    if (code.isEmpty()) {
      m_discovery->start(AudioControlService::kPort);
    }
    return code;
  }
  stop();
  m_service.close();
  m_discovery->stop();
  m_state.insert(kListening, false);
  return {};
}

QString AudioController::connectPeer(const QMap<QString, QVariant> &params)
{
  bool isNumber = false;
  const int port = params.value(QStringLiteral("port"), AudioControlService::kPort).toInt(&isNumber);
  if (!isNumber || port < 1 || port > 65535) {
    return toText(AudioError::InvalidAddress);
  }
  return m_service.connectPeer(params.value(QStringLiteral("host")).toString(), static_cast<quint16>(port),
                               certificatePath());
}

QString AudioController::refreshCommand(const QMap<QString, QVariant> & /*params*/)
{
  refresh();
  m_discovery->start(m_state.value(kListening).toBool() ? AudioControlService::kPort : 0);
  return {};
}

QString AudioController::stopCommand(const QMap<QString, QVariant> & /*params*/)
{
  stop();
  m_state.insert(kEndReason, QString());
  return {};
}

QString AudioController::startMonitor(const QMap<QString, QVariant> & /*params*/)
{
  stop();
  m_state.insert(kEndReason, QString());
  const QString permission = m_backend->microphonePermission();
  QString code = m_backend->startInput(m_state.value(kSourceId).toString());
  if (code.isEmpty()) {
    m_state.insert(kStatus, kMonitoring);
    m_timer.start();
  } else if (code == kPermissionRequired && permission == kNotDetermined) {
    // The system asks the person now; the test starts once access is granted.
    waitForPermission(kMonitorStart);
    code.clear();
  }
  refresh();
  return code;
}

QString AudioController::startSharing(const QMap<QString, QVariant> & /*params*/)
{
  refresh();
  if (m_state.value(kSourceId).toString().isEmpty()) {
    return toText(AudioError::InputUnavailable);
  }
  m_timer.stop();
  m_backend->stopInput();
  waitForPermission({});
  m_state.insert(kEndReason, QString());
  // Without the permission the share could only fail once the worker opens the microphone, and a
  // recipient's early refusal would then hide the reason. Tried here, before any peer is asked,
  // the person learns it at once, and a permission never asked for is asked for now.
  const QString permission =
      m_state.value(QStringLiteral("permissions")).toMap().value(QStringLiteral("microphone")).toString();
  if (permission != kGranted && permission != QLatin1String("unsupported")) {
    const QString code = m_backend->startInput(m_state.value(kSourceId).toString());
    m_backend->stopInput();
    if (code == kPermissionRequired && permission == kNotDetermined) {
      // The system asks the person now; the share starts once access is granted.
      waitForPermission(kShareStart);
      return {};
    }
    if (!code.isEmpty()) {
      return code;
    }
  }
  Map parameters = m_state;
  parameters.insert(QStringLiteral("certificatePath"), certificatePath());
  parameters.insert(kPeers, m_service.peers());
  return toText(m_sessions->start(parameters));
}

QString AudioController::mute(const QMap<QString, QVariant> &params)
{
  const bool muted = params.value(kMuted, true).toBool();
  m_sessions->mute(muted);
  m_state.insert(kMuted, muted);
  return {};
}

QString AudioController::accept(const QMap<QString, QVariant> &params)
{
  m_state.insert(kEndReason, QString());
  return approve(params, true);
}

QString AudioController::reject(const QMap<QString, QVariant> &params)
{
  return approve(params, false);
}

QString AudioController::approve(const QMap<QString, QVariant> &params, bool accept)
{
  const QString id = params.value(kId).toString();
  // A session id is chosen by the peer and may equal the id of another computer's pairing
  // request: an answer goes only to the kind of request the user answered. The page names it;
  // without the kind, the waiting request with that id decides, and two of different kinds
  // leave the answer unrouted.
  QString kind = params.value(kKind).toString();
  if (kind.isEmpty()) {
    QSet<bool> pairing;
    for (const QVariant &entry : m_state.value(kPendingConsents).toList()) {
      const Map request = entry.toMap();
      if (request.value(kId).toString() == id) {
        pairing.insert(request.value(kKind).toString() == kPairKind);
      }
    }
    if (pairing.size() > 1) {
      return toText(AudioError::AmbiguousConsent);
    }
    if (pairing.isEmpty()) {
      return {};
    }
    kind = *pairing.begin() ? kPairKind : QString();
  }
  if (kind == kPairKind) {
    m_service.approve(id, accept);
  } else {
    m_sessions->approve(id, accept, params.value(kReferenceDeviceId).toString());
  }
  return {};
}

QString AudioController::forget(const QMap<QString, QVariant> &params)
{
  // Trust must be withdrawable: the peer's fingerprint is removed and its connections end,
  // so it has to pair again.
  return m_service.forget(params.value(kId).toString()) ? QString() : toText(AudioError::PeerUnavailable);
}

void AudioController::waitForPermission(const QString &action)
{
  m_afterPermission = action;
  m_state.insert(kAwaitingPermission, !action.isEmpty());
}

void AudioController::ended(AudioError reason)
{
  m_state.insert(kError, toText(reason));
  m_state.insert(kEndReason, toText(reason));
}

void AudioController::permissionAnswered(bool granted)
{
  const QString action = m_afterPermission;
  waitForPermission({});
  if (action.isEmpty()) {
    refresh();
    return;
  }
  if (granted) {
    command(action, {});
    return;
  }
  ended(AudioError::MicrophonePermissionRequired);
  refresh();
}

void AudioController::statusTick()
{
  if (m_state.value(kStatus).toString() == kMonitoring) {
    const bool present = containsDevice(m_backend->inputDevices(), m_state.value(kSourceId).toString());
    if (!present || !m_backend->inputFormatValid()) {
      stop();
      ended(AudioError::InputUnavailable);
      emit changed();
      return;
    }
  }
  const double raw = m_backend->inputLevel();
  const double level = std::isfinite(raw) ? std::clamp(raw, 0.0, 1.0) : 0.0;
  m_state.insert(kInputLevel, level);
  emit levelChanged(level);
}

} // namespace brimlock::audio
