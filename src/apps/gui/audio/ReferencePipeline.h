#pragma once

// The reference pipeline: the sound a local output device plays -> 48 kHz stereo -> 5 ms packets
// of big-endian 16-bit samples (referenceEncoded), each named by its capture time on this
// computer's host clock and by that time's media timestamp (48 kHz frames since the clock's
// origin). A source's echo canceller uses them, once they come back to it (ReferenceStore).
//
// Worker thread only; it alone uses the capture and the voice processor's reference state.
// Times are host-clock nanoseconds.

#include "gui/audio/BlockResampler.h"
#include "gui/audio/session/SessionTypes.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>

namespace brimlock::audio {

class IAudioPipelineEvents;
class ReferenceCapture;
class VoiceProcessor;
struct ReferenceFrame;

class ReferencePipeline
{
public:
  ReferencePipeline(ReferenceCapture &capture, VoiceProcessor &processor, IAudioPipelineEvents &events);
  ~ReferencePipeline();
  ReferencePipeline(const ReferencePipeline &) = delete;
  ReferencePipeline &operator=(const ReferencePipeline &) = delete;

  bool active() const { return m_active; }

  // Captures the output device; its packets are reported for the session.
  void start(const QString &outputDeviceId, const QString &sessionId);
  // Stops the capture and clears; keeps the session.
  void reset();
  // One turn: packs what the capture delivered; stops on a format it cannot follow, a gap in
  // the capture's timing or an unhealthy capture.
  void step();

private:
  void clear();
  void stop(AudioError error);
  void emitPacket();

  ReferenceCapture &m_capture;
  VoiceProcessor &m_processor;
  IAudioPipelineEvents &m_events;

  std::unique_ptr<ReferenceFrame> m_frame;
  bool m_active = false;
  QString m_session;

  // The capture's rate and timing, its stereo not yet resampled and the capture time of the next
  // 10 ms block.
  BlockResampler m_resampler;
  // 48 kHz interleaved stereo not yet packed, and the capture time of its first frame.
  std::deque<float> m_ref48k;
  std::uint64_t m_packetTime = 0;
};

} // namespace brimlock::audio
