#pragma once

// The audio feature as the workspace page sees it: one state map (published under "audio") and
// the page's audio commands, each answered with a short camel-case code (empty on success).
//
// The controller owns the audio components and wires them together: the device back end (device
// lists, microphone permission, the local microphone test), the control channel to the peers
// (listening, connecting, pairing), the session signalling (sharing the microphone, receiving a
// peer's, session consents; it owns the audio worker and the media sessions), the peer discovery
// (announcing while listening, browsing on request), the sleep and wake monitor, and a 50 ms
// timer that publishes the level while the microphone test runs. It keeps the user's audio
// choices in the settings ("internalConfig/audio/..."), validated before anything is stored.
//
// "capabilities" say what this computer can do now, each true only while it holds, so that the
// page can name what is missing: "monitoring" and "transportReady" (testing and sharing the
// microphone) need a microphone that is not the driver's and the microphone permission granted;
// "receiverReady" (playing a received microphone) needs the driver's two devices; they follow
// every refresh. "echoCancellationReady", "discoveryReady" and "protocolVersion" describe the
// program itself.
//
// A microphone test or a share that waits for a permission the system is asking the person for
// answers no error and says so under "awaitingPermission"; it goes on by itself once the person
// allows it, and a refusal is reported under "error" as "microphonePermissionRequired". Any stop
// forgets it. With the permission granted, both just start.
//
// Audio that ends without the person asking (a share or a reception ending by itself, a failed
// microphone test, a refused permission, the system's sleep or wake) leaves its reason under
// "endReason" as well as under "error": the next command replaces "error", while "endReason"
// stays until the person stops audio, starts it or accepts a request again. "recipients" is the
// session signalling's account of each chosen recipient of this computer's share. A connection
// the person dialled that the other computer closes before taking it leaves "notTakingRequests"
// under "error", after the command's own empty answer.
//
// Everything runs on the GUI main thread; the components' signals arrive directly, the
// permission answer is posted to it.

#include "gui/audio/AudioControlService.h"
#include "gui/audio/IWorkspaceAudio.h"
#include "gui/audio/session/SessionTypes.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace brimlock::audio {

class AudioBackend;
class IAudioDiscovery;
class AudioSessionManager;

class AudioController : public QObject, public gui::IWorkspaceAudio
{
  Q_OBJECT

public:
  static constexpr int kMaxRecipients = 8;
  static constexpr int kMaxRecipientIdLength = 256;
  static constexpr int kMaxDeviceIdLength = 1024;
  static constexpr int kStatusTickMs = 50;

  explicit AudioController(QObject *parent = nullptr);
  // With a back end of the caller's choosing (tests).
  AudioController(std::unique_ptr<AudioBackend> backend, QObject *parent);
  ~AudioController() override;

  AudioController(const AudioController &) = delete;
  AudioController &operator=(const AudioController &) = delete;

  QMap<QString, QVariant> state() const override;
  // Runs one page command; stores the code under "error", emits changed and returns it.
  QString command(const QString &action, const QMap<QString, QVariant> &params) override;
  // Validates the audio choices (a "draft" map or the parameters themselves) and stores them.
  QString configure(const QMap<QString, QVariant> &params);
  // Re-reads the device lists, the permission and the driver inventory (and with them the
  // capabilities that depend on them), then emits changed.
  void refresh();
  // Ends every audio activity of this computer (sharing, receiving, the microphone test);
  // emits nothing.
  void stop();
  // "status" from the three pipeline statuses; emits nothing.
  void updateStatus();
  // "pendingConsents" from the pairing requests and the session consents; emits nothing.
  void updatePending();

signals:
  void changed();
  // The microphone's level (0 to 1, also stored as "inputLevel") changed: many times a second
  // while the microphone is shared or tested, so it travels on its own rather than with a new
  // publication of the whole state.
  void levelChanged(double level);

private:
  // One page command: its parameters in, its code out.
  using Handler = QString (AudioController::*)(const QMap<QString, QVariant> &params);

  // The handler of an audio command, or nullptr for a name that is no command.
  static Handler handlerFor(const QString &action);

  QString receive(const QMap<QString, QVariant> &params);
  QString refreshCommand(const QMap<QString, QVariant> &params);
  QString stopCommand(const QMap<QString, QVariant> &params);
  QString startMonitor(const QMap<QString, QVariant> &params);
  QString startSharing(const QMap<QString, QVariant> &params);
  QString connectPeer(const QMap<QString, QVariant> &params);
  QString accept(const QMap<QString, QVariant> &params);
  QString reject(const QMap<QString, QVariant> &params);
  QString approve(const QMap<QString, QVariant> &params, bool accept);
  QString mute(const QMap<QString, QVariant> &params);
  QString forget(const QMap<QString, QVariant> &params);
  void statusTick();
  void wireSessions();
  Q_INVOKABLE void permissionAnswered(bool granted);
  // Sets the command that waits for the permission answer (none: nothing waits) and publishes it.
  void waitForPermission(const QString &action);
  // Audio ended without the person asking, for that reason.
  void ended(AudioError reason);

  // What waits for the answer to a permission request: the command to run once access is
  // granted ("audioMonitorStart" or "audioStart"), or nothing.
  QString m_afterPermission;

  std::unique_ptr<AudioBackend> m_backend;
  AudioControlService m_service;
  // A child of the controller, released by the destructor before the base class's.
  std::shared_ptr<AudioSessionManager> m_sessions;
  // A child of the controller, released by the destructor before the base class's.
  std::unique_ptr<IAudioDiscovery> m_discovery;
  std::unique_ptr<QObject> m_powerMonitor;
  QMap<QString, QVariant> m_state;
  QTimer m_timer;
};

} // namespace brimlock::audio
