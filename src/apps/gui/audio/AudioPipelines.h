#pragma once

// The audio worker's three pipelines, driven one turn at a time on one thread (the worker's):
//  - source (SourcePipeline): microphone blocks -> 48 kHz mono -> echo cancellation against the
//    reference store -> 20 ms Opus packets (voiceEncoded);
//  - reference (ReferencePipeline): the sound of a local output device -> 48 kHz stereo -> 5 ms
//    packets of big-endian 16-bit samples (referenceEncoded); and the store of reference packets
//    received back (ReferenceStore), placed on the local clock for the source's echo canceller;
//  - receiver (ReceiverPipeline): Opus packets of one session -> jitter buffer -> decoding with
//    redundancy or concealment -> playback queue with drift correction -> the back end's output
//    ring.
//
// This object owns the back end, the reference capture and the voice processor, which the
// pipelines share, and the pipelines, each of which resets only what belongs to it: one computer
// can send and receive at once.
// Times are audioNowNs nanoseconds; media timestamps are 32-bit counts of 48 kHz frames that wrap.

#include "gui/audio/IAudioPipelineEvents.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace brimlock::audio {

class AudioBackend;
class ReceiverPipeline;
class ReferenceCapture;
class ReferencePipeline;
class ReferenceStore;
class SourcePipeline;
class VoiceProcessor;

class AudioPipelines
{
public:
  // What the receiver holds between the network and the bridge, to watch its delay.
  struct ReceiverLevel
  {
    // Packets in the jitter buffer (20 ms each).
    std::size_t packets = 0;
    // Decoded samples waiting for playback.
    std::size_t queued = 0;
    // Samples in the back end's output ring.
    std::uint32_t output = 0;
    double ratio = 1.0;
    std::uint64_t targetDelayNs = 0;
  };

  AudioPipelines(std::unique_ptr<AudioBackend> backend, std::unique_ptr<ReferenceCapture> capture,
                 std::unique_ptr<VoiceProcessor> processor, IAudioPipelineEvents &events);
  // Resets, then destroys the back end, the capture and the processor, in this order.
  ~AudioPipelines();
  AudioPipelines(const AudioPipelines &) = delete;
  AudioPipelines &operator=(const AudioPipelines &) = delete;

  // The voice processor can work.
  bool ready() const;
  // A pipeline runs.
  bool active() const;

  // A start while muteLatched (a mute asked for after this start) only takes the generation.
  void startSource(const QString &inputDeviceId, bool referenceEnabled, std::uint64_t generation,
                   bool muteLatched);
  void startReceiver(const QString &sessionId, const QString &outputDeviceId);
  void startReference(const QString &outputDeviceId, const QString &sessionId);
  // queuedAt: when the packet was handed to the worker.
  void receiveVoice(const QString &sessionId, const QByteArray &packet, std::uint32_t timestamp,
                    std::uint64_t queuedAt);
  void receiveReference(const QString &sessionId, const QByteArray &packet, std::uint32_t timestamp);
  void referenceClock(const QString &sessionId, std::uint32_t timestamp, std::uint64_t hostNs,
                      std::int64_t offsetNs);
  void setReferenceSession(const QString &sessionId);
  void muteReceiver(const QString &sessionId, bool muted, std::uint32_t timestamp);
  // Stops the source until the next start and reports where it will continue.
  void muteSource();
  // Stops every pipeline and clears their state; keeps the sessions named for the reference, the
  // generation, the voice timestamps and the receiver's mute.
  void reset();

  ReceiverLevel receiverLevel() const;

  // One turn of the loop at time now: input, its watch, the source, the reference, the receiver
  // and the level.
  void turn(std::uint64_t now);

private:
  std::unique_ptr<AudioBackend> m_backend;
  std::unique_ptr<ReferenceCapture> m_capture;
  std::unique_ptr<VoiceProcessor> m_processor;
  std::unique_ptr<ReferenceStore> m_store;
  std::unique_ptr<SourcePipeline> m_source;
  std::unique_ptr<ReferencePipeline> m_reference;
  std::unique_ptr<ReceiverPipeline> m_receiver;
};

} // namespace brimlock::audio
