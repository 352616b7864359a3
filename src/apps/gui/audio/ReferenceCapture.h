#pragma once

// The sound an output device plays, captured as a stereo echo reference in blocks of at most
// 10 ms at 48 kHz.
//
// Error codes are short camel-case texts ("invalidDevice"); the empty text means success.

#include <QString>

#include <cstdint>
#include <memory>

namespace brimlock::audio {

// One captured block.
struct ReferenceFrame
{
  static constexpr std::uint32_t kCapacity = 480;

  // kCapacity stereo frames interleaved left then right, each in -1.0 to 1.0.
  float samples[kCapacity * 2] = {};
  // Valid stereo frames: 1 to kCapacity in every block handed out.
  std::uint32_t count = 0;
  // Host-clock nanoseconds of the first frame.
  std::uint64_t hostTimeNs = 0;
  // The rate of the captured sound, in Hz.
  double sampleRate = 48000.0;
  // Audio was lost just before this block.
  bool discontinuity = false;
};

// All operations from one thread (the audio worker's).
class ReferenceCapture
{
public:
  virtual ~ReferenceCapture() = default;

  virtual QString start(const QString &outputDeviceUid) = 0;
  virtual void stop() = 0;
  virtual bool popFrame(ReferenceFrame &frame) = 0;
  virtual QString name() = 0;
  // Blocks keep coming and the device is as it was at the start.
  virtual bool healthy() = 0;
};

std::unique_ptr<ReferenceCapture> createReferenceCapture();

} // namespace brimlock::audio
