#pragma once

// The audio feature's processing thread. It makes, on its own thread, the audio back end, the
// speaker-reference capture and the voice processor, and runs the source, reference and receiver
// pipelines (gui/audio/AudioPipelines.h) in one polling loop: every 2 ms while a pipeline runs,
// every 20 ms otherwise. The thread starts in the constructor and ends in the destructor.
//
// The public operations are called from the main thread and never wait for the worker: they post
// commands, which the worker runs in order. Control commands (the starts, the reference session,
// the receiver's mute, the media sessions' rings) are never dropped; reference clocks are dropped
// while 64 media commands wait.
//
// The packets themselves never pass through the main thread: the worker writes what it encodes
// into the rings of the media sessions connected to it and reads what they received from theirs
// (MediaPacket.h), once every turn. A packet that finds its ring full is dropped.
//
// Signals are emitted on the worker thread (connect them queued). Status reports and levels are
// sent when they change, never repeated.

#include "gui/audio/MediaPacket.h"
#include "gui/audio/session/SessionTypes.h"

#include <QString>
#include <QThread>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brimlock::audio {

class AudioWorker : public QThread
{
  Q_OBJECT

public:
  // The only size of a reference packet, in bytes.
  static constexpr std::uint32_t kReferencePacket = 960;
  // Media sessions connected at once, at most.
  static constexpr std::size_t kMaxMediaSessions = 16;

  explicit AudioWorker(QObject *parent = nullptr);
  // Ends the loop (every pipeline stops) and waits for the thread.
  ~AudioWorker() override;

  // Starts the microphone; with referenceEnabled its sound is echo-cancelled against the
  // reference session's packets. Clears a mute asked for before it.
  void startSource(const QString &inputDeviceId, bool referenceEnabled, quint64 generation);
  // Plays the session's voice into the output device (the driver's bridge).
  void startReceiver(const QString &sessionId, const QString &outputDeviceId);
  // Captures what the output device plays and sends it as reference packets of the session.
  void startReference(const QString &outputDeviceId, const QString &sessionId);
  // Discards every waiting command and stops every pipeline; commands posted after it run.
  void stopAudio();

  // The media session of that id exchanges its packets with the worker through these rings, from
  // the next turn on: voice encoded from then on goes into voiceOut, the reference captured for
  // the session into referenceOut; what voiceIn and referenceIn receive is played and fed to the
  // echo canceller. Null rings carry nothing. Replaces the session's earlier rings; ignored while
  // kMaxMediaSessions others are connected.
  void connectMedia(const QString &sessionId, const MediaRings &rings);
  // The worker lets go of the session's rings (stopAudio lets go of all).
  void disconnectMedia(const QString &sessionId);
  // Places the reference session's timestamps on the sender's clock: timestamp was captured at
  // hostNs there; offsetNs is the sender's clock minus this computer's.
  void referenceClock(const QString &sessionId, quint32 timestamp, quint64 hostNs, qint64 offsetNs);
  // The session whose received reference feeds the echo canceller.
  void setReferenceSession(const QString &sessionId);
  // The reference captured for this session is this computer's own, for its own source: its
  // packets go straight back to the echo canceller on the worker thread (on its own clock)
  // instead of out to a media session, until the next stopAudio. Through the main thread,
  // any pause of that thread longer than the canceller waits for its reference (media set-up
  // takes that long on a busy computer) would end the share.
  void loopReference(const QString &sessionId);

  // Stops the source, also a start posted before it and not yet run; sourceMuted follows. A start
  // posted after it starts the source again.
  void muteSource();
  // Mutes or unmutes the session's playback; packets before timestamp are never played.
  void muteReceiver(const QString &sessionId, bool muted, quint32 timestamp);

signals:
  // A pipeline started, failed or stopped; error None on success.
  void statusChanged(brimlock::audio::AudioRole role, brimlock::audio::AudioStatus status,
                     brimlock::audio::AudioError error);
  // The microphone's peak level, 0.0 to 1.0, when it changed; at most every 50 ms.
  void levelChanged(double level);
  // A muteSource was carried out; a resumed source's first packet carries nextTimestamp.
  void sourceMuted(quint32 nextTimestamp);

protected:
  void run() override;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace brimlock::audio
