#pragma once

// The audio feature's processing thread. It makes, on its own thread, the audio back end, the
// speaker-reference capture and the voice processor, and runs the source, reference and receiver
// pipelines (gui/audio/AudioPipelines.h) in one polling loop: every 2 ms while a pipeline runs,
// every 20 ms otherwise. The thread starts in the constructor and ends in the destructor.
//
// The public operations are called from the main thread and never wait for the worker: they post
// commands, which the worker runs in order. Control commands (the starts, the reference session,
// the receiver's mute) are never dropped; received media is dropped while 64 media commands wait.
//
// Signals are emitted on the worker thread (connect them queued). At most 8 voice and 16
// reference packets are out at once: the receiver of voiceEncoded and referenceEncoded calls
// releaseVoice or releaseReference exactly once for each; beyond that, packets are dropped.
// Status reports and levels are sent when they change, never repeated.

#include <QByteArray>
#include <QString>
#include <QThread>

#include <cstdint>
#include <memory>

namespace brimlock::audio {

class AudioWorker : public QThread
{
  Q_OBJECT

public:
  static constexpr std::uint32_t kMaxVoiceInFlight = 8;
  static constexpr std::uint32_t kMaxReferenceInFlight = 16;
  // Longest voice packet and the only size of a reference packet, in bytes.
  static constexpr int kMaxVoicePacket = 1275;
  static constexpr int kReferencePacket = 960;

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

  // A received voice packet (at most kMaxVoicePacket bytes).
  void receiveVoice(const QString &sessionId, const QByteArray &packet, quint32 timestamp);
  // A received reference packet (exactly kReferencePacket bytes).
  void receiveReference(const QString &sessionId, const QByteArray &packet, quint32 timestamp);
  // Places the reference session's timestamps on the sender's clock: timestamp was captured at
  // hostNs there; offsetNs is the sender's clock minus this computer's.
  void referenceClock(const QString &sessionId, quint32 timestamp, quint64 hostNs, qint64 offsetNs);
  // The session whose received reference feeds the echo canceller.
  void setReferenceSession(const QString &sessionId);
  // The reference captured for this session is this computer's own, for its own source: its
  // packets go straight back to the echo canceller on the worker thread (on its own clock)
  // instead of out through referenceEncoded, until the next stopAudio. Through the main thread,
  // any pause of that thread longer than the canceller waits for its reference (media set-up
  // takes that long on a busy computer) would end the share.
  void loopReference(const QString &sessionId);

  void releaseVoice();
  void releaseReference();

  // Stops the source, also a start posted before it and not yet run; sourceMuted follows. A start
  // posted after it starts the source again.
  void muteSource();
  // Mutes or unmutes the session's playback; packets before timestamp are never played.
  void muteReceiver(const QString &sessionId, bool muted, quint32 timestamp);

signals:
  void voiceEncoded(const QByteArray &packet, quint32 timestamp, quint64 capturedAt, quint64 generation);
  void referenceEncoded(const QByteArray &packet, quint32 timestamp, quint64 capturedAt,
                        const QString &sessionId);
  // role "source", "receiver" or "reference"; error empty on success.
  void statusChanged(const QString &role, const QString &status, const QString &error);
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
