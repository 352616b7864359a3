// The voice processor: what each operation accepts and refuses, resampling that keeps frequency
// and level, Opus with concealment and in-band error correction, the playback queue and its
// drift ratio, resets per pipeline, and echo cancellation on speech-like signals.

#include "gui/audio/VoiceProcessor.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace {

using brimlock::audio::VoiceProcessor;
using namespace voice_signals;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> filled(std::size_t count, float value = 0.25f)
{
  return std::vector<float>(count, value);
}

std::vector<float> with(std::vector<float> samples, std::size_t at, float value)
{
  samples[at] = value;
  return samples;
}

// Twenty 20 ms frames of speech, encoded.
std::vector<std::vector<std::uint8_t>> encodedSpeech(VoiceProcessor &processor, std::vector<float> &pcm,
                                                     std::size_t frames = 20)
{
  pcm = speech(frames * VoiceProcessor::kFrame, talker(), 0.1);
  std::vector<std::vector<std::uint8_t>> packets;
  for (std::size_t f = 0; f < frames; ++f) {
    packets.push_back(processor.encode(
        std::span<const float>(pcm).subspan(f * VoiceProcessor::kFrame, VoiceProcessor::kFrame)));
  }
  return packets;
}

TEST(VoiceProcessor, IsReadyWithCodecAndEchoCanceller)
{
  VoiceProcessor processor;
  EXPECT_TRUE(processor.ready());
  processor.reset();
  EXPECT_TRUE(processor.ready());
}

// Each case: what is asked, and whether it is accepted.
struct Boundary
{
  std::string name;
  std::function<bool(VoiceProcessor &)> call;
  bool accepted;
};

class VoiceProcessorBoundary : public testing::TestWithParam<Boundary>
{
};

TEST_P(VoiceProcessorBoundary, AcceptsOrRefuses)
{
  VoiceProcessor processor;
  EXPECT_EQ(GetParam().call(processor), GetParam().accepted);
}

bool mono(VoiceProcessor &p, std::vector<float> input, std::size_t outputSize = 480)
{
  std::vector<float> out(outputSize);
  return p.resampleMono(input, out);
}

bool stereo(VoiceProcessor &p, std::vector<float> input, std::size_t outputSize = 960)
{
  std::vector<float> out(outputSize);
  return p.resampleStereo(input, out);
}

bool cancel(VoiceProcessor &p, int delay, std::vector<float> nearBlock = filled(480),
            std::vector<float> far = filled(960), std::size_t outputSize = 480)
{
  std::vector<float> out(outputSize);
  return p.echoCancel(nearBlock, far, delay, out);
}

bool encodes(VoiceProcessor &p, std::vector<float> frame)
{
  return !p.encode(frame).empty();
}

bool decodes(VoiceProcessor &p, std::vector<std::uint8_t> packet, std::size_t outputSize = 960)
{
  std::vector<float> out(outputSize);
  return p.decode(packet, out, false);
}

// An Opus packet of the given duration in samples (48 kHz), made by a fresh encoder.
std::vector<std::uint8_t> opusPacket(int samples)
{
  int error = 0;
  OpusEncoder *encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
  std::vector<float> pcm = sine(static_cast<std::size_t>(samples), 48000, 440, 0.3);
  std::vector<std::uint8_t> packet(1275);
  const int size = opus_encode_float(encoder, pcm.data(), samples, packet.data(), 1275);
  opus_encoder_destroy(encoder);
  packet.resize(static_cast<std::size_t>(std::max(size, 0)));
  return packet;
}

bool queues(VoiceProcessor &p, std::size_t already, std::size_t more)
{
  return p.queuePlayback(filled(already)) && p.queuePlayback(filled(more));
}

bool plays(VoiceProcessor &p, std::size_t queued, std::size_t requested, double ratio)
{
  std::vector<float> out(requested);
  return p.queuePlayback(filled(queued)) && p.playback(out, ratio);
}

const Boundary kBoundaries[] = {
    {"Mono48kBlock", [](VoiceProcessor &p) { return mono(p, filled(480)); }, true},
    {"Mono384kBlock", [](VoiceProcessor &p) { return mono(p, filled(3840)); }, true},
    {"MonoAbove384k", [](VoiceProcessor &p) { return mono(p, filled(3841)); }, false},
    {"MonoEmpty", [](VoiceProcessor &p) { return mono(p, {}); }, false},
    {"Mono8kBlock", [](VoiceProcessor &p) { return mono(p, filled(80)); }, true},
    {"MonoNaN", [](VoiceProcessor &p) { return mono(p, with(filled(441), 300, kNaN)); }, false},
    {"MonoInfinity", [](VoiceProcessor &p) { return mono(p, with(filled(441), 0, -kInf)); }, false},
    {"MonoLargestFinite",
     [](VoiceProcessor &p) { return mono(p, with(filled(441), 0, std::numeric_limits<float>::max())); },
     true},
    {"MonoShortOutput", [](VoiceProcessor &p) { return mono(p, filled(441), 479); }, false},
    {"Stereo44k", [](VoiceProcessor &p) { return stereo(p, filled(882)); }, true},
    {"Stereo384k", [](VoiceProcessor &p) { return stereo(p, filled(7680)); }, true},
    {"StereoAbove384k", [](VoiceProcessor &p) { return stereo(p, filled(7682)); }, false},
    {"StereoOdd", [](VoiceProcessor &p) { return stereo(p, filled(961)); }, false},
    {"StereoEmpty", [](VoiceProcessor &p) { return stereo(p, {}); }, false},
    {"StereoNaNRight", [](VoiceProcessor &p) { return stereo(p, with(filled(960), 501, kNaN)); }, false},
    {"StereoShortOutput", [](VoiceProcessor &p) { return stereo(p, filled(960), 480); }, false},
    {"EchoDelay0", [](VoiceProcessor &p) { return cancel(p, 0); }, true},
    {"EchoDelay500", [](VoiceProcessor &p) { return cancel(p, 500); }, true},
    {"EchoDelay501", [](VoiceProcessor &p) { return cancel(p, 501); }, false},
    {"EchoDelayNegative", [](VoiceProcessor &p) { return cancel(p, -1); }, false},
    {"EchoNearNaN", [](VoiceProcessor &p) { return cancel(p, 20, with(filled(480), 479, kNaN)); }, false},
    {"EchoFarLeftInfinity",
     [](VoiceProcessor &p) { return cancel(p, 20, filled(480), with(filled(960), 0, kInf)); }, false},
    {"EchoFarRightNaN",
     [](VoiceProcessor &p) { return cancel(p, 20, filled(480), with(filled(960), 959, kNaN)); }, false},
    {"EchoNearShort", [](VoiceProcessor &p) { return cancel(p, 20, filled(479)); }, false},
    {"EchoFarMono", [](VoiceProcessor &p) { return cancel(p, 20, filled(480), filled(480)); }, false},
    {"EchoOutputShort", [](VoiceProcessor &p) { return cancel(p, 20, filled(480), filled(960), 240); },
     false},
    {"EncodeFullScale", [](VoiceProcessor &p) { return encodes(p, with(filled(960), 10, 1.0f)); }, true},
    {"EncodeNegativeFullScale", [](VoiceProcessor &p) { return encodes(p, with(filled(960), 10, -1.0f)); },
     true},
    {"EncodeAboveFullScale", [](VoiceProcessor &p) { return encodes(p, with(filled(960), 10, 1.0000001f)); },
     false},
    {"EncodeInfinity", [](VoiceProcessor &p) { return encodes(p, with(filled(960), 10, kInf)); }, false},
    {"EncodeNaN", [](VoiceProcessor &p) { return encodes(p, with(filled(960), 959, kNaN)); }, false},
    {"Encode10ms", [](VoiceProcessor &p) { return encodes(p, filled(480)); }, false},
    {"DecodeEmptyConceals", [](VoiceProcessor &p) { return decodes(p, {}); }, true},
    {"Decode20ms", [](VoiceProcessor &p) { return decodes(p, opusPacket(960)); }, true},
    {"Decode10ms", [](VoiceProcessor &p) { return decodes(p, opusPacket(480)); }, false},
    {"Decode40ms", [](VoiceProcessor &p) { return decodes(p, opusPacket(1920)); }, false},
    {"Decode1276Bytes", [](VoiceProcessor &p) { return decodes(p, std::vector<std::uint8_t>(1276, 0)); },
     false},
    {"DecodeShortOutput", [](VoiceProcessor &p) { return decodes(p, opusPacket(960), 480); }, false},
    {"Queue9600IntoEmpty", [](VoiceProcessor &p) { return queues(p, 0, 9600); }, true},
    {"Queue9601IntoEmpty", [](VoiceProcessor &p) { return queues(p, 0, 9601); }, false},
    {"QueueOneAboveFull", [](VoiceProcessor &p) { return queues(p, 9600, 1); }, false},
    {"QueueNothing", [](VoiceProcessor &p) { return queues(p, 100, 0); }, true},
    {"QueueNaN", [](VoiceProcessor &p) { return p.queuePlayback(with(filled(960), 5, kNaN)); }, false},
    {"Play240From480", [](VoiceProcessor &p) { return plays(p, 480, 240, 1.0); }, true},
    {"Play240From479", [](VoiceProcessor &p) { return plays(p, 479, 240, 1.0); }, false},
    {"Play480From960", [](VoiceProcessor &p) { return plays(p, 960, 480, 1.0); }, true},
    {"Play480From959", [](VoiceProcessor &p) { return plays(p, 959, 480, 1.0); }, false},
    {"Play300", [](VoiceProcessor &p) { return plays(p, 960, 300, 1.0); }, false},
    {"PlayRatioHighest", [](VoiceProcessor &p) { return plays(p, 960, 240, 1.002); }, true},
    {"PlayRatioLowest", [](VoiceProcessor &p) { return plays(p, 960, 240, 0.998); }, true},
    {"PlayRatioTooHigh", [](VoiceProcessor &p) { return plays(p, 960, 240, 1.0021); }, false},
    {"PlayRatioTooLow", [](VoiceProcessor &p) { return plays(p, 960, 240, 0.9979); }, false},
    {"PlayRatioNaN", [](VoiceProcessor &p) { return plays(p, 960, 240, std::nan("")); }, false},
    {"PlayRatioInfinity", [](VoiceProcessor &p) { return plays(p, 960, 240, HUGE_VAL); }, false},
};

INSTANTIATE_TEST_SUITE_P(Operations, VoiceProcessorBoundary, testing::ValuesIn(kBoundaries),
                         [](const testing::TestParamInfo<Boundary> &info) { return info.param.name; });

TEST(VoiceProcessor, RefusedCallsLeaveTheQueueAlone)
{
  VoiceProcessor processor;
  ASSERT_TRUE(processor.queuePlayback(filled(9000)));
  EXPECT_FALSE(processor.queuePlayback(filled(601)));
  EXPECT_FALSE(processor.queuePlayback(with(filled(10), 9, kNaN)));
  std::vector<float> out(240);
  EXPECT_FALSE(processor.playback(out, 1.01));
  EXPECT_EQ(processor.playbackQueued(), 9000u);
}

// 10 ms blocks of a 1 kHz sine at 44.1 kHz come out at 48 kHz with the same frequency and level.
TEST(VoiceProcessor, Resamples44kTo48kKeepingFrequencyAndLevel)
{
  VoiceProcessor processor;
  const std::size_t blocks = 50;
  const std::vector<float> input = sine(441 * blocks, 44100, 1000, 0.5);
  std::vector<float> output(480 * blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    ASSERT_TRUE(processor.resampleMono(std::span<const float>(input).subspan(441 * b, 441),
                                       std::span<float>(output).subspan(480 * b, 480)));
  }
  // Past the resampler's start-up, a whole number of periods.
  const auto steady = std::span<const float>(output).subspan(480 * 5, 480 * 40);
  EXPECT_NEAR(sineFrequency(steady, 48000), 1000.0, 0.5);
  EXPECT_NEAR(20 * std::log10(rms(steady) / (0.5 / std::sqrt(2.0))), 0.0, 0.1);
}

TEST(VoiceProcessor, ResamplesStereoChannelsApart)
{
  VoiceProcessor processor;
  const std::size_t blocks = 30;
  const std::vector<float> left = sine(441 * blocks, 44100, 500, 0.5);
  const std::vector<float> right = sine(441 * blocks, 44100, 1500, 0.25);
  std::vector<float> input(2 * left.size());
  for (std::size_t n = 0; n < left.size(); ++n) {
    input[2 * n] = left[n];
    input[2 * n + 1] = right[n];
  }
  std::vector<float> output(960 * blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    ASSERT_TRUE(processor.resampleStereo(std::span<const float>(input).subspan(882 * b, 882),
                                         std::span<float>(output).subspan(960 * b, 960)));
  }
  std::vector<float> outLeft, outRight;
  for (std::size_t n = 480 * 5; n < 480 * 29; ++n) {
    outLeft.push_back(output[2 * n]);
    outRight.push_back(output[2 * n + 1]);
  }
  EXPECT_NEAR(sineFrequency(outLeft, 48000), 500.0, 0.5);
  EXPECT_NEAR(sineFrequency(outRight, 48000), 1500.0, 0.5);
  EXPECT_NEAR(rms(outLeft), 0.5 / std::sqrt(2.0), 0.005);
  EXPECT_NEAR(rms(outRight), 0.25 / std::sqrt(2.0), 0.005);
}

// A microphone that changes rate between blocks keeps being resampled at the new rate.
TEST(VoiceProcessor, FollowsAChangeOfInputRate)
{
  VoiceProcessor processor;
  std::vector<float> out(480);
  const std::vector<float> at32k = sine(320 * 20, 32000, 800, 0.5);
  for (std::size_t b = 0; b < 20; ++b) {
    ASSERT_TRUE(processor.resampleMono(std::span<const float>(at32k).subspan(320 * b, 320), out));
  }
  std::vector<float> collected;
  const std::vector<float> at16k = sine(160 * 20, 16000, 800, 0.5);
  for (std::size_t b = 0; b < 20; ++b) {
    ASSERT_TRUE(processor.resampleMono(std::span<const float>(at16k).subspan(160 * b, 160), out));
    if (b >= 5) {
      collected.insert(collected.end(), out.begin(), out.end());
    }
  }
  EXPECT_NEAR(sineFrequency(collected, 48000), 800.0, 0.5);
}

// Best signal-to-noise ratio in dB of `decoded` against `original`, over the codec's delay.
double alignedSnrDb(std::span<const float> original, std::span<const float> decoded)
{
  double best = -100.0;
  for (std::size_t lag = 0; lag < 960; ++lag) {
    double signal = 0.0, noise = 0.0;
    for (std::size_t n = 0; n + lag < decoded.size() && n < original.size(); ++n) {
      const double d = decoded[n + lag] - original[n];
      signal += static_cast<double>(original[n]) * original[n];
      noise += d * d;
    }
    if (noise > 0) {
      best = std::max(best, 10 * std::log10(signal / noise));
    }
  }
  return best;
}

TEST(VoiceProcessor, OpusRoundTripKeepsTheVoice)
{
  VoiceProcessor processor;
  std::vector<float> pcm;
  const auto packets = encodedSpeech(processor, pcm, 50);
  std::vector<float> decoded(pcm.size());
  for (std::size_t f = 0; f < packets.size(); ++f) {
    ASSERT_FALSE(packets[f].empty());
    ASSERT_LE(packets[f].size(), VoiceProcessor::kMaxPacket);
    ASSERT_TRUE(processor.decode(packets[f], std::span<float>(decoded).subspan(f * 960, 960), false));
  }
  // A perceptual codec does not keep the waveform exactly; the speech stays close to it.
  EXPECT_GT(alignedSnrDb(std::span<const float>(pcm).subspan(960 * 5, 960 * 40),
                         std::span<const float>(decoded).subspan(960 * 5, 960 * 41)),
            6.0);
}

TEST(VoiceProcessor, OpusRoundTripKeepsToneFrequencyAndLevel)
{
  VoiceProcessor processor;
  const std::vector<float> tone = sine(960 * 30, 48000, 440, 0.5);
  std::vector<float> decoded(tone.size());
  for (std::size_t f = 0; f < 30; ++f) {
    const auto packet = processor.encode(std::span<const float>(tone).subspan(f * 960, 960));
    ASSERT_TRUE(processor.decode(packet, std::span<float>(decoded).subspan(f * 960, 960), false));
  }
  const auto steady = std::span<const float>(decoded).subspan(960 * 5, 960 * 25);
  EXPECT_NEAR(sineFrequency(steady, 48000), 440.0, 0.5);
  EXPECT_NEAR(20 * std::log10(rms(steady) / (0.5 / std::sqrt(2.0))), 0.0, 0.5);
}

// Frame k is lost. Rebuilding it from the next packet's redundancy comes closer to what the
// decoder would have made of the packet itself than concealing it does.
TEST(VoiceProcessor, ErrorCorrectionBeatsConcealmentOnALostPacket)
{
  VoiceProcessor sender;
  std::vector<float> pcm;
  const auto packets = encodedSpeech(sender, pcm, 30);
  const std::size_t lost = 17;

  // What the decoder makes of every packet, and of the stream with packet `lost` missing.
  auto run = [&](int mode) {
    VoiceProcessor receiver;
    std::vector<float> out(packets.size() * 960);
    for (std::size_t f = 0; f < packets.size(); ++f) {
      const auto frame = std::span<float>(out).subspan(f * 960, 960);
      bool ok = true;
      if (f != lost || mode == 0) {
        ok = receiver.decode(packets[f], frame, false);
      } else if (mode == 1) {
        ok = receiver.decode({}, frame, false);
      } else {
        ok = receiver.decode(packets[f + 1], frame, true);
      }
      EXPECT_TRUE(ok) << "frame " << f << " mode " << mode;
    }
    return out;
  };
  const auto reference = run(0);
  const auto concealed = run(1);
  const auto corrected = run(2);
  auto errorDb = [&](const std::vector<float> &out) {
    const auto ref = std::span<const float>(reference).subspan(lost * 960, 960);
    const auto got = std::span<const float>(out).subspan(lost * 960, 960);
    double e = 0.0;
    for (std::size_t n = 0; n < 960; ++n) {
      e += (got[n] - ref[n]) * (got[n] - ref[n]);
    }
    return 10 * std::log10(e / energy(ref));
  };
  ASSERT_GT(rms(std::span<const float>(reference).subspan(lost * 960, 960)), 0.01)
      << "a voiced frame is lost";
  EXPECT_LT(errorDb(corrected), errorDb(concealed) - 3.0);
}

// Encodes and decodes ten frames of speech, so that the decoder has a stream to conceal.
void decodeSomeSpeech(VoiceProcessor &processor)
{
  std::vector<float> pcm;
  std::vector<float> out(960);
  for (const auto &packet : encodedSpeech(processor, pcm, 10)) {
    ASSERT_TRUE(processor.decode(packet, out, false));
  }
}

TEST(VoiceProcessor, ConcealsALostFrameWithSamples)
{
  VoiceProcessor processor;
  decodeSomeSpeech(processor);
  std::vector<float> out(960);
  std::fill(out.begin(), out.end(), kNaN);
  ASSERT_TRUE(processor.decode({}, out, false));
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); }));
  EXPECT_GT(rms(out), 0.0);
}

// At ratio 1.0 the queue comes out as it went in (delayed by the resampler), in order, and
// drains by exactly what was played.
TEST(VoiceProcessor, PlaysTheQueueInOrder)
{
  VoiceProcessor processor;
  const std::vector<float> tone = sine(9600, 48000, 600, 0.5);
  ASSERT_TRUE(processor.queuePlayback(tone));
  std::vector<float> played;
  std::vector<float> out(240);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(processor.playback(out, 1.0));
    played.insert(played.end(), out.begin(), out.end());
  }
  EXPECT_NEAR(sineFrequency(std::span<const float>(played).subspan(960), 48000), 600.0, 0.5);
  EXPECT_NEAR(rms(std::span<const float>(played).subspan(960)), 0.5 / std::sqrt(2.0), 0.005);
  // The resampler reads ahead by whole 480-sample requests.
  EXPECT_LE(processor.playbackQueued(), 9600u - 20 * 240);
  EXPECT_GE(processor.playbackQueued(), 9600u - 20 * 240 - 2 * 480);
}

// Samples consumed from the queue while `blocks` of 480 are played at the ratio, the queue kept
// topped up.
std::size_t consumedAt(double ratio, int blocks)
{
  VoiceProcessor processor;
  std::size_t queued = 0;
  std::vector<float> out(480);
  for (int i = 0; i < blocks; ++i) {
    while (processor.playbackQueued() + 480 <= VoiceProcessor::kMaxQueued) {
      EXPECT_TRUE(processor.queuePlayback(filled(480, 0.1f)));
      queued += 480;
    }
    EXPECT_TRUE(processor.playback(out, ratio));
  }
  return queued - processor.playbackQueued();
}

// The ratio is input consumed per output: above 1 the queue drains faster, below slower, by up
// to 0.2 % (the resampler reads in 480-sample requests, hence the tolerance).
TEST(VoiceProcessor, RatioSetsHowFastTheQueueDrains)
{
  const int blocks = 1000;
  const double played = 480.0 * blocks;
  const double normal = static_cast<double>(consumedAt(1.0, blocks));
  EXPECT_NEAR(static_cast<double>(consumedAt(1.002, blocks)) - normal, 0.002 * played, 480.0);
  EXPECT_NEAR(static_cast<double>(consumedAt(0.998, blocks)) - normal, -0.002 * played, 480.0);
}

// What `blocks` plays of a queued tone, the ratio set before.
std::vector<float> playedTone(VoiceProcessor &processor, double ratio, int blocks = 8)
{
  EXPECT_TRUE(processor.queuePlayback(sine(9600, 48000, 700, 0.5)));
  std::vector<float> played;
  std::vector<float> out(480);
  for (int i = 0; i < blocks; ++i) {
    EXPECT_TRUE(processor.playback(out, ratio));
    played.insert(played.end(), out.begin(), out.end());
  }
  return played;
}

// Changes of the ratio within 0.0000001 are noise of the drift estimate and do not reach the
// resampler; a larger one does.
TEST(VoiceProcessor, IgnoresTinyRatioChanges)
{
  VoiceProcessor atOne, nudged, moved;
  const auto expected = playedTone(atOne, 1.0);
  EXPECT_EQ(playedTone(nudged, 1.00000005), expected);
  EXPECT_NE(playedTone(moved, 1.0000002), expected);
}

TEST(VoiceProcessor, PlaysZerosOnceTheQueueRunsDry)
{
  VoiceProcessor processor;
  ASSERT_TRUE(processor.queuePlayback(filled(480, 0.5f)));
  std::vector<float> out(240);
  ASSERT_TRUE(processor.playback(out, 1.0));
  EXPECT_EQ(processor.playbackQueued(), 0u);
  ASSERT_TRUE(processor.queuePlayback(filled(480, 0.0f)));
  std::vector<float> tail(240, 1.0f);
  while (processor.playbackQueued() >= 480) {
    ASSERT_TRUE(processor.playback(tail, 1.0));
  }
  EXPECT_FALSE(processor.playback(tail, 1.0));
}

// What each part of the processor makes of one fixed input, given what it has seen before. (The
// echo canceller is left out: it relearns a room, but not bit for bit as a fresh one does;
// its reset is shown by cancelling again after it.)
struct Snapshot
{
  std::vector<float> mono;          // the microphone resampler
  std::vector<float> stereo;        // the speaker resampler
  std::vector<std::uint8_t> packet; // the encoder
  std::vector<float> concealed;     // the decoder
  std::size_t queued = 0;           // the playback queue
};

Snapshot snapshot(VoiceProcessor &processor)
{
  Snapshot s{std::vector<float>(480), std::vector<float>(960), {}, std::vector<float>(960), 0};
  const std::vector<float> tone = sine(960, 48000, 300, 0.3);
  EXPECT_TRUE(processor.resampleMono(sine(441, 44100, 300, 0.3), s.mono));
  EXPECT_TRUE(processor.resampleStereo(stereoReference(sine(441, 44100, 300, 0.3)), s.stereo));
  s.packet = processor.encode(tone);
  EXPECT_TRUE(processor.decode({}, s.concealed, false));
  s.queued = processor.playbackQueued();
  return s;
}

// Every pipeline with a history: speech through both resamplers, the canceller and the codec, and
// samples waiting to be played.
void useEveryPipeline(VoiceProcessor &processor)
{
  EchoRoom room(1.0, 20, true);
  std::vector<float> block(480), stereoBlock(960), frame(960);
  for (std::size_t b = 0; b < room.blocks(); ++b) {
    // Read as 44.1 kHz, the rate of the snapshot, so the resamplers keep a history.
    const auto nearBlock = std::span<const float>(room.microphone).subspan(b * 480, 441);
    const auto farBlock = std::span<const float>(room.far).subspan(b * 960, 882);
    ASSERT_TRUE(processor.resampleMono(nearBlock, block));
    ASSERT_TRUE(processor.resampleStereo(farBlock, stereoBlock));
    ASSERT_TRUE(room.process(processor, b));
  }
  std::vector<float> pcm;
  for (const auto &packet : encodedSpeech(processor, pcm, 10)) {
    ASSERT_TRUE(processor.decode(packet, frame, false));
  }
  ASSERT_TRUE(processor.queuePlayback(filled(4800)));
}

struct PipelineReset
{
  std::string name;
  void (VoiceProcessor::*reset)();
  bool source;    // microphone resampler and encoder (and the echo canceller)
  bool reference; // speaker resampler
  bool receiver;  // decoder, playback queue
};

class VoiceProcessorReset : public testing::TestWithParam<PipelineReset>
{
};

// A reset returns its pipeline's parts to their fresh state and leaves the other pipelines'
// alone: a computer that sends its microphone while it plays a peer's voice keeps playing when
// its source restarts, and the reverse.
TEST_P(VoiceProcessorReset, TouchesOnlyItsPipeline)
{
  const PipelineReset &reset = GetParam();
  VoiceProcessor fresh;
  const Snapshot expected = snapshot(fresh);

  VoiceProcessor used;
  useEveryPipeline(used);
  (used.*reset.reset)();
  const Snapshot got = snapshot(used);

  EXPECT_EQ(got.mono == expected.mono, reset.source);
  EXPECT_EQ(got.packet == expected.packet, reset.source);
  EXPECT_EQ(got.stereo == expected.stereo, reset.reference);
  EXPECT_EQ(got.concealed == expected.concealed, reset.receiver);
  EXPECT_EQ(got.queued == 0, reset.receiver);
  EXPECT_TRUE(used.ready());
}

const PipelineReset kResets[] = {
    {"Source", &VoiceProcessor::resetSource, true, false, false},
    {"Reference", &VoiceProcessor::resetReference, false, true, false},
    {"Receiver", &VoiceProcessor::resetReceiver, false, false, true},
    {"All", &VoiceProcessor::reset, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Pipelines, VoiceProcessorReset, testing::ValuesIn(kResets),
                         [](const testing::TestParamInfo<PipelineReset> &info) { return info.param.name; });

// After a receiver reset, playback starts over as on a fresh processor: ratio 1.0, nothing of
// the earlier stream left in the resampler.
TEST(VoiceProcessor, ReceiverResetStartsPlaybackOver)
{
  VoiceProcessor fresh;
  const auto expected = playedTone(fresh, 1.0);

  VoiceProcessor used;
  ASSERT_TRUE(used.queuePlayback(filled(4800)));
  std::vector<float> out(480);
  ASSERT_TRUE(used.playback(out, 1.002));
  used.resetReceiver();
  EXPECT_EQ(playedTone(used, 1.0), expected);

  VoiceProcessor whole;
  ASSERT_TRUE(whole.queuePlayback(filled(4800)));
  ASSERT_TRUE(whole.playback(out, 0.998));
  whole.reset();
  EXPECT_EQ(playedTone(whole, 1.0), expected);
}

// A decoder reset forgets the stream: concealment right after it is silence.
TEST(VoiceProcessor, ReceiverResetForgetsTheDecodedStream)
{
  VoiceProcessor processor;
  decodeSomeSpeech(processor);
  std::vector<float> out(960);
  processor.resetSource();
  ASSERT_TRUE(processor.decode({}, out, false));
  EXPECT_GT(rms(out), 0.0) << "a source reset keeps the decoder";
  processor.resetReceiver();
  ASSERT_TRUE(processor.decode({}, out, false));
  EXPECT_EQ(rms(out), 0.0);
}

class VoiceProcessorEcho : public testing::TestWithParam<int>
{
};

// Speech from the speakers reaches the microphone 20 to 120 ms later through a decaying path;
// the worker passes its usual 20 ms. After two seconds the echo is well below the microphone.
TEST_P(VoiceProcessorEcho, CancelsSpeechEcho)
{
  VoiceProcessor processor;
  EchoRoom room(4.0, GetParam(), false);
  ASSERT_TRUE(room.processAll(processor));
  EXPECT_GT(room.erleDb(2.0, 4.0), 20.0);
}

INSTANTIATE_TEST_SUITE_P(Delays, VoiceProcessorEcho, testing::Values(20, 50, 80, 120),
                         [](const testing::TestParamInfo<int> &info) {
                           return std::to_string(info.param) + "ms";
                         });

// The near talker survives cancellation while the far talker speaks over them.
TEST(VoiceProcessor, KeepsTheNearTalkerInDoubleTalk)
{
  VoiceProcessor processor;
  EchoRoom room(4.0, 50, true);
  ASSERT_TRUE(room.processAll(processor));
  EXPECT_LT(room.nearLossDb(2.0, 4.0), 12.0);
}

// A source reset clears what the canceller had learnt; it learns the room again.
TEST(VoiceProcessor, CancelsAgainAfterASourceReset)
{
  VoiceProcessor processor;
  EchoRoom room(4.0, 80, false);
  for (std::size_t b = 0; b < room.blocks() / 2; ++b) {
    ASSERT_TRUE(room.process(processor, b));
  }
  processor.resetSource();
  EchoRoom again(4.0, 80, false);
  ASSERT_TRUE(again.processAll(processor));
  EXPECT_GT(again.erleDb(2.0, 4.0), 20.0);
}

} // namespace
