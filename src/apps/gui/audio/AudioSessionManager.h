#pragma once

// The audio sessions of this computer. A session joins two computers for one stream: the audio
// source shares its microphone with a recipient, which plays it into the driver's bridge and,
// when asked, sends its own speaker playback back to the source as the echo reference. The
// source opens one session per recipient; a computer can hold sessions of both kinds at once.
//
// The manager owns the audio worker and one media session per accepted session. It coordinates
// the parts in session/: the session table (rows, expiry), the media router (which rings of the
// worker each media session gets), the source's mute and resume, each reference peer's clock and
// the list of the share's recipients. It speaks the session messages carried by the control
// channel (`outgoing` out, `handle` in) and keeps the requests that wait for the user's consent
// (`pending`).
//
// Main thread only; the packets never pass through it. The worker's signals arrive queued from
// its thread; the media sessions' signals are emitted on the main thread. `stop` is the way out of every
// failure: it ends every session and pipeline and reports the roles idle; a `stop` from a slot during `stop`
// does nothing. A share that ends by itself always says why: the roles are reported idle with the reason (the
// last voice recipient lost, stopped, refused or expired counts as such an end), never idle
// without one first.
//
// The source also keeps the state of each voice recipient it asked (`recipients`): a share with
// several recipients goes on while one of them refuses or is lost, and the person who chose them
// must see which one is not listening, and why.

#include "gui/audio/session/SessionTypes.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace brimlock::audio {

class AudioSessionManager : public QObject
{
  Q_OBJECT

public:
  explicit AudioSessionManager(QObject *parent = nullptr);
  ~AudioSessionManager() override;

  // Makes this computer an audio source for the "recipientIds" of the given map (see the .cpp
  // for the keys). Returns AudioError::None on success.
  AudioError start(const QVariantMap &parameters);
  void stop();
  // The user's mute: the source's microphone towards every recipient and the local playback of
  // every received voice stream.
  void mute(bool muted);
  // The user's answer to a pending request; ids this manager does not hold are ignored.
  void approve(const QString &id, bool accept, const QString &referenceDeviceId);
  // One message from a peer. `peers` is the control channel's peer list, `driver` the driver
  // inventory ("installed", "outputId").
  void handle(const QString &peerId, const QJsonObject &message, const QVariantList &peers,
              const QVariantMap &driver);
  void peerDisconnected(const QString &peerId);
  // The requests waiting for consent, one map each, in id order. Their "kind" is
  // "microphone", "reference" or "microphoneAndReference": a session consent, never a pairing.
  QVariantList pending() const;
  // The voice recipients of this computer's share, in the order they were chosen, one map each:
  // "id" (the peer id), "state" ("waiting", "listening", "refused" or "lost") and "reason" (the
  // error code of a refusal or a loss, else empty). A share that ends by itself keeps the
  // recipients that refused or were lost, so that its page can still say who and why; any other
  // stop empties the list, and the next start replaces it.
  QVariantList recipients() const;

signals:
  void outgoing(const QString &peerId, const QJsonObject &message);
  void changed();
  void statusChanged(brimlock::audio::AudioRole role, brimlock::audio::AudioStatus status,
                     brimlock::audio::AudioError error);
  void levelChanged(double level);

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

} // namespace brimlock::audio
