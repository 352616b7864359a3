#pragma once

// The audio worker's signal-processing toolbox: brings captured blocks of any rate to 48 kHz,
// cancels the echo of a stereo speaker reference in 10 ms microphone blocks, encodes and
// decodes 20 ms mono Opus frames (with concealment and in-band error correction), and keeps
// the queue of decoded samples waiting to be played, drained through a resampler whose ratio
// absorbs the clock drift between sender and receiver.
//
// Fixed format: 48000 Hz; a block is 10 ms (480 frames), an Opus frame 20 ms (960 samples);
// samples are floats nominally in -1.0 to 1.0.
//
// Made, used and destroyed on the audio worker's thread only; no locks. Every operation
// reports failure by a false or empty result and leaves the state unchanged; nothing is
// logged and nothing throws.
//
// One computer can send its microphone, capture its speakers and play a peer's voice at the
// same time, so the state is reset per pipeline: resetSource (microphone resampler, echo
// canceller, encoder), resetReference (speaker resampler) and resetReceiver (playback queue,
// its resampler and ratio, decoder). reset does all three.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace brimlock::audio {

class VoiceProcessor
{
public:
  static constexpr int kSampleRate = 48000;
  // One processing block: 10 ms.
  static constexpr std::size_t kBlock = 480;
  // One Opus frame: 20 ms.
  static constexpr std::size_t kFrame = 960;
  // The largest Opus packet.
  static constexpr std::size_t kMaxPacket = 1275;
  // The playback queue holds at most 200 ms.
  static constexpr std::size_t kMaxQueued = 9600;
  // 10 ms at 384 kHz, the highest input rate.
  static constexpr std::size_t kMaxMonoInput = 3840;
  static constexpr std::size_t kMaxStereoInput = 7680;
  static constexpr int kMaxDelayMs = 500;
  // The playback ratio may differ from 1.0 by at most 0.2 %.
  static constexpr double kMinRatio = 0.998;
  static constexpr double kMaxRatio = 1.002;

  VoiceProcessor();
  ~VoiceProcessor();
  VoiceProcessor(const VoiceProcessor &) = delete;
  VoiceProcessor &operator=(const VoiceProcessor &) = delete;

  // The encoder, the decoder and the echo canceller could all be made.
  bool ready() const;

  // Back to the state right after construction (all three pipelines), keeping the same
  // encoder, decoder and echo canceller.
  void reset();
  // The microphone's state: mono resampler, echo canceller, encoder.
  void resetSource();
  // The speaker capture's state: stereo resampler.
  void resetReference();
  // The playing state: playback queue, playback resampler with ratio 1.0, decoder.
  void resetReceiver();

  // 10 ms of mono input at any rate (input.size() x 100 Hz, 1 to 3840 samples) into exactly
  // 480 samples at 48 kHz. Refused when any input sample is NaN or infinite.
  bool resampleMono(std::span<const float> input, std::span<float> output);
  // The same for interleaved stereo (an even count up to 7680) into exactly 960 floats.
  bool resampleStereo(std::span<const float> input, std::span<float> output);

  // Cancels the echo of far (480 interleaved stereo frames, the speaker reference) from
  // nearBlock (480 mono samples), the far signal having reached the microphone delayMs
  // (0 to 500) after it was handed in here. Writes 480 samples.
  bool echoCancel(std::span<const float> nearBlock, std::span<const float> far, int delayMs,
                  std::span<float> output);

  // One 20 ms frame (960 samples, each finite and within -1.0 to 1.0) to one Opus packet of
  // 1 to 1275 bytes; empty on failure.
  std::vector<std::uint8_t> encode(std::span<const float> frame);
  // One 20 ms packet to 960 samples. An empty packet conceals one lost frame. With fec, the
  // frame before this packet is rebuilt from the packet's in-band redundancy.
  bool decode(std::span<const std::uint8_t> packet, std::span<float> output, bool fec);

  // Appends decoded samples to the playback queue; refused (nothing appended) when the queue
  // would exceed 9600 samples or a sample is NaN or infinite.
  bool queuePlayback(std::span<const float> samples);
  std::size_t playbackQueued() const;
  // Takes output.size() samples (480 or 240) out of the queue, consuming ratio input samples
  // per output sample (0.998 to 1.002). Needs at least twice output.size() queued.
  bool playback(std::span<float> output, double ratio);

private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace brimlock::audio
