#pragma once

#include "gui/audio/session/SessionTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace brimlock::audio {

// What the audio worker's pipelines report, on their thread.
class IAudioPipelineEvents
{
public:
  virtual ~IAudioPipelineEvents() = default;

  // One 20 ms Opus packet; capturedAt is the capture time of its first sample.
  virtual void voiceEncoded(const QByteArray &packet, std::uint32_t timestamp, std::uint64_t capturedAt,
                            std::uint64_t generation) = 0;
  // One 5 ms reference packet (960 bytes).
  virtual void referenceEncoded(const QByteArray &packet, std::uint32_t timestamp, std::uint64_t capturedAt,
                                const QString &sessionId) = 0;
  // A pipeline started, failed or stopped.
  virtual void statusChanged(AudioRole role, AudioStatus status, AudioError error) = 0;
  // The microphone's level changed (reported at most every 50 ms).
  virtual void levelChanged(double level) = 0;
  // The source is muted; a resumed source continues at nextTimestamp.
  virtual void sourceMuted(std::uint32_t nextTimestamp) = 0;
};

} // namespace brimlock::audio
