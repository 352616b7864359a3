#pragma once

// The source pipeline: microphone blocks -> 48 kHz mono -> echo cancellation against the
// reference store -> 20 ms Opus packets (voiceEncoded). Packets start on a 960-sample grid of the
// media timestamps, whatever blocks are lost, so a receiver always finds the next one 960 on.
// With echo cancellation a block waits until it is 40 ms old, so that its reference has had
// time to arrive, and is cancelled against the reference captured 20 ms before it.
//
// Worker thread only; it uses the back end's input and the voice processor's source state.
// Times are audioNowNs nanoseconds.

#include "gui/audio/BlockResampler.h"
#include "gui/audio/PipelineUnits.h"
#include "gui/audio/session/SessionTypes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

namespace brimlock::audio {

class AudioBackend;
class IAudioPipelineEvents;
class ReferenceStore;
class VoiceProcessor;
struct InputFrame;

class SourcePipeline
{
public:
  SourcePipeline(AudioBackend &backend, VoiceProcessor &processor, ReferenceStore &store,
                 IAudioPipelineEvents &events);
  ~SourcePipeline();
  SourcePipeline(const SourcePipeline &) = delete;
  SourcePipeline &operator=(const SourcePipeline &) = delete;

  bool active() const { return m_active; }

  // Opens the microphone. With referenceEnabled its blocks are echo-cancelled; the store's
  // arrivals are watched from here on. A start while muteLatched only takes the generation.
  void start(const QString &inputDeviceId, bool referenceEnabled, std::uint64_t generation, bool muteLatched);
  // Stops until the next start and reports where the timestamps will continue.
  void mute();
  // Stops and clears; keeps the generation and the voice timestamps.
  void reset();

  // The steps of one turn, in this order: take the microphone's blocks, stop when the input
  // delivered nothing for 250 ms or its format became invalid, encode what is due (and drop the
  // stored reference that is too old for it).
  void pump();
  void watch(std::uint64_t now);
  void step(std::uint64_t now);
  // Reports the microphone's level when it changed, at most every 50 ms.
  void reportLevel(std::uint64_t now);

private:
  void clear();
  // Moves the voice timestamp to the start of the next grid slot, so that the next packet lies
  // on the grid.
  void alignVoiceTimestamp();
  void fail(AudioError error);
  // After a lost block in echo mode: true when the reference is gone for good.
  bool referenceLost(std::uint64_t now) const;
  void emitFrame(std::uint64_t capturedAt);

  AudioBackend &m_backend;
  VoiceProcessor &m_processor;
  ReferenceStore &m_store;
  IAudioPipelineEvents &m_events;

  std::unique_ptr<InputFrame> m_inputFrame;
  bool m_active = false;
  bool m_echoEnabled = false;
  std::uint64_t m_generation = 0;

  // 48 kHz samples not yet encoded, and the capture time of the oldest block among them.
  std::deque<float> m_input48k;
  std::uint64_t m_blockTime = 0;
  // The device's rate and timing, and its samples not yet resampled.
  BlockResampler m_resampler;
  std::uint64_t m_lastInputAt = 0;
  std::uint64_t m_startedAt = 0;
  std::uint64_t m_lastCancelledAt = 0;

  std::array<float, pipeline::kFrame> m_frameBuffer = {};
  std::uint32_t m_frameFill = 0;
  std::uint32_t m_voiceTimestamp = 0;
  // The next block starts the second half of a grid slot: packets start only on the first half.
  // Kept apart from the timestamp, since 2^32 is no multiple of 960.
  bool m_secondHalf = false;
  std::uint32_t m_frameTimestamp = 0;

  std::uint64_t m_lastLevelAt = 0;
  double m_lastLevel = 0.0;
};

} // namespace brimlock::audio
