#pragma once

// The receiver pipeline: Opus packets of one session -> jitter buffer -> decoding with redundancy
// or concealment -> playback queue with drift correction -> the back end's output ring, which
// feeds the driver's bridge. Playout of a stream starts a delay after its first packet that
// follows the measured jitter (20 to 80 ms); the drift control keeps what is buffered near that
// delay by playing up to 0.2 % faster or slower.
//
// Worker thread only; it uses the back end's output and the voice processor's receiver state.
// Times are audioNowNs nanoseconds.

#include "gui/audio/session/SessionTypes.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>

namespace brimlock::audio {

class AudioBackend;
class IAudioPipelineEvents;
class VoiceProcessor;

class ReceiverPipeline
{
public:
  ReceiverPipeline(AudioBackend &backend, VoiceProcessor &processor, IAudioPipelineEvents &events);
  ReceiverPipeline(const ReceiverPipeline &) = delete;
  ReceiverPipeline &operator=(const ReceiverPipeline &) = delete;

  bool active() const { return m_active; }

  // Plays the session into the output device; refused while another session plays.
  void start(const QString &sessionId, const QString &outputDeviceId);
  // queuedAt: when the packet was handed to the worker.
  void receive(const QString &sessionId, const QByteArray &packet, std::uint32_t timestamp,
               std::uint64_t queuedAt);
  // Starts the session's playout again (muted or not); packets before timestamp are never played.
  void mute(const QString &sessionId, bool muted, std::uint32_t timestamp);
  // Stops the output and clears; keeps the mute.
  void reset();
  // One turn: stops when the sender is gone, else tops the output ring up.
  void step(std::uint64_t now);

  // Packets in the jitter buffer (20 ms each).
  std::size_t bufferedPackets() const { return m_jitterBuffer.size(); }
  double ratio() const { return m_ratio; }
  // How long after its first packet a stream starts to play.
  std::uint64_t targetDelayNs() const;

private:
  void dropPlayout();
  void fail(AudioError error);
  void pruneBehindPlayout();
  bool overtaken(std::uint32_t timestamp);
  void reanchor();
  bool refill(std::uint64_t now);

  AudioBackend &m_backend;
  VoiceProcessor &m_processor;
  IAudioPipelineEvents &m_events;

  bool m_active = false;
  QString m_session;
  bool m_muted = false;
  bool m_minimumSet = false;
  std::uint32_t m_minimumTimestamp = 0;

  std::uint64_t m_startedAt = 0;
  std::uint64_t m_lastPacketAt = 0;
  bool m_packetSeen = false;
  // When the next frame is due; 0 until the stream's first packet.
  std::uint64_t m_playoutClock = 0;
  bool m_playoutStarted = false;
  std::map<std::uint32_t, QByteArray> m_jitterBuffer;
  std::uint32_t m_playoutTimestamp = 0;
  // Frames made up one after another (redundancy, concealment or silence).
  std::uint32_t m_missingCount = 0;

  bool m_jitterValid = false;
  std::uint32_t m_jitterPrevTimestamp = 0;
  std::uint64_t m_jitterPrevArrival = 0;
  double m_jitterNs = 5'000'000.0;
  double m_smoothedLevel = 1920.0;
  double m_ratio = 1.0;
};

} // namespace brimlock::audio
