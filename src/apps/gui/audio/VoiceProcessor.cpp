#include "gui/audio/VoiceProcessor.h"

#include <opus.h>

#include "api/scoped_refptr.h"
#include "common_audio/resampler/include/push_resampler.h"
#include "common_audio/resampler/sinc_resampler.h"
#include "modules/audio_processing/include/audio_processing.h"
#include "rtc_base/logging.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>

namespace brimlock::audio {

namespace {

constexpr std::uint32_t kMagnitudeMask = 0x7fffffffU;
const std::uint32_t kLargestFinite = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());

// NaN and both infinities are the bit patterns above the largest finite magnitude.
bool finite(float sample)
{
  return (std::bit_cast<std::uint32_t>(sample) & kMagnitudeMask) <= kLargestFinite;
}

bool allFinite(std::span<const float> samples)
{
  return std::all_of(samples.begin(), samples.end(), finite);
}

// The audio processing library writes its own notes to standard error; the audio path logs
// nothing.
void silenceLibraryLog()
{
  static std::once_flag once;
  std::call_once(once, [] {
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    rtc::LogMessage::SetLogToStderr(false);
  });
}

std::unique_ptr<webrtc::PushResampler<float>> makePushResampler()
{
  return std::make_unique<webrtc::PushResampler<float>>();
}

} // namespace

class VoiceProcessor::Impl : public webrtc::SincResamplerCallback
{
public:
  Impl();
  ~Impl() override;

  // Pull callback of the playback resampler: the oldest queued samples, zeros once it runs dry.
  void Run(size_t frames, float *destination) override;

  void newPlaybackResampler();
  bool resample(webrtc::PushResampler<float> &resampler, std::span<const float> input,
                std::span<float> output, int channels);

  std::deque<float> playbackQueue;
  std::unique_ptr<webrtc::SincResampler> playbackResampler;
  double lastRatio = 1.0;
  OpusEncoder *encoder = nullptr;
  OpusDecoder *decoder = nullptr;
  rtc::scoped_refptr<webrtc::AudioProcessing> echoCanceller;
  std::unique_ptr<webrtc::PushResampler<float>> monoResampler;
  std::unique_ptr<webrtc::PushResampler<float>> stereoResampler;
};

VoiceProcessor::Impl::Impl()
{
  silenceLibraryLog();
  monoResampler = makePushResampler();
  stereoResampler = makePushResampler();
  newPlaybackResampler();

  int error = 0;
  encoder = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  if (error != OPUS_OK) {
    if (encoder)
      opus_encoder_destroy(encoder);
    encoder = nullptr;
    return;
  }
  decoder = opus_decoder_create(kSampleRate, 1, &error);
  if (error != OPUS_OK) {
    if (decoder)
      opus_decoder_destroy(decoder);
    decoder = nullptr;
    return;
  }
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(64000));
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(5));
  opus_encoder_ctl(encoder, OPUS_SET_DTX(0));

  webrtc::AudioProcessing::Config config;
  config.pipeline.multi_channel_render = true;
  config.high_pass_filter.enabled = true;
  config.echo_canceller.enabled = true;
  echoCanceller = webrtc::AudioProcessingBuilder().SetConfig(config).Create();
}

VoiceProcessor::Impl::~Impl()
{
  if (encoder)
    opus_encoder_destroy(encoder);
  if (decoder)
    opus_decoder_destroy(decoder);
  monoResampler.reset();
  stereoResampler.reset();
  echoCanceller = nullptr;
  playbackResampler.reset();
}

void VoiceProcessor::Impl::Run(size_t frames, float *destination)
{
  const std::size_t taken = std::min(frames, playbackQueue.size());
  std::copy_n(playbackQueue.begin(), taken, destination);
  playbackQueue.erase(playbackQueue.begin(), playbackQueue.begin() + static_cast<std::ptrdiff_t>(taken));
  std::fill(destination + taken, destination + frames, 0.0f);
}

void VoiceProcessor::Impl::newPlaybackResampler()
{
  playbackResampler = std::make_unique<webrtc::SincResampler>(1.0, kBlock, this);
  lastRatio = 1.0;
}

// input holds 10 ms of `channels` interleaved channels at input.size() / channels x 100 Hz.
bool VoiceProcessor::Impl::resample(webrtc::PushResampler<float> &resampler, std::span<const float> input,
                                    std::span<float> output, int channels)
{
  const int rate = static_cast<int>(input.size() / static_cast<std::size_t>(channels)) * 100;
  if (resampler.InitializeIfNeeded(rate, kSampleRate, channels) != 0)
    return false;
  const int produced = resampler.Resample(input.data(), input.size(), output.data(), output.size());
  return produced == static_cast<int>(output.size());
}

VoiceProcessor::VoiceProcessor() : m_impl(std::make_unique<Impl>()) {}

VoiceProcessor::~VoiceProcessor() = default;

bool VoiceProcessor::ready() const
{
  return m_impl->encoder && m_impl->decoder && m_impl->echoCanceller;
}

void VoiceProcessor::reset()
{
  resetReceiver();
  resetSource();
  resetReference();
}

void VoiceProcessor::resetSource()
{
  m_impl->monoResampler = makePushResampler();
  if (m_impl->echoCanceller)
    m_impl->echoCanceller->Initialize();
  if (m_impl->encoder)
    opus_encoder_ctl(m_impl->encoder, OPUS_RESET_STATE);
}

void VoiceProcessor::resetReference()
{
  m_impl->stereoResampler = makePushResampler();
}

void VoiceProcessor::resetReceiver()
{
  m_impl->playbackQueue.clear();
  m_impl->newPlaybackResampler();
  if (m_impl->decoder)
    opus_decoder_ctl(m_impl->decoder, OPUS_RESET_STATE);
}

bool VoiceProcessor::resampleMono(std::span<const float> input, std::span<float> output)
{
  if (input.empty() || input.size() > kMaxMonoInput || output.size() != kBlock || !allFinite(input))
    return false;
  return m_impl->resample(*m_impl->monoResampler, input, output, 1);
}

bool VoiceProcessor::resampleStereo(std::span<const float> input, std::span<float> output)
{
  if (input.empty() || input.size() > kMaxStereoInput || input.size() % 2 != 0 ||
      output.size() != 2 * kBlock || !allFinite(input))
    return false;
  return m_impl->resample(*m_impl->stereoResampler, input, output, 2);
}

bool VoiceProcessor::echoCancel(std::span<const float> nearBlock, std::span<const float> far, int delayMs,
                                std::span<float> output)
{
  if (!ready() || delayMs < 0 || delayMs > kMaxDelayMs)
    return false;
  if (nearBlock.size() != kBlock || far.size() != 2 * kBlock || output.size() != kBlock)
    return false;
  if (!allFinite(nearBlock) || !allFinite(far))
    return false;

  float left[kBlock];
  float right[kBlock];
  for (std::size_t i = 0; i < kBlock; ++i) {
    left[i] = far[2 * i];
    right[i] = far[2 * i + 1];
  }
  float *const planar[] = {left, right};
  const webrtc::StreamConfig stereo(kSampleRate, 2);
  if (m_impl->echoCanceller->ProcessReverseStream(planar, stereo, stereo, planar) != 0)
    return false;
  m_impl->echoCanceller->set_stream_delay_ms(delayMs);

  const float *const source[] = {nearBlock.data()};
  float *const destination[] = {output.data()};
  const webrtc::StreamConfig mono(kSampleRate, 1);
  return m_impl->echoCanceller->ProcessStream(source, mono, mono, destination) == 0;
}

std::vector<std::uint8_t> VoiceProcessor::encode(std::span<const float> frame)
{
  if (!ready() || frame.size() != kFrame)
    return {};
  // Exactly -1.0 and 1.0 are accepted; callers clamp.
  if (!std::all_of(frame.begin(), frame.end(), [](float s) { return finite(s) && std::fabs(s) <= 1.0f; }))
    return {};
  std::vector<std::uint8_t> packet(kMaxPacket, 0);
  const opus_int32 size = opus_encode_float(m_impl->encoder, frame.data(), static_cast<int>(kFrame),
                                            packet.data(), static_cast<opus_int32>(kMaxPacket));
  if (size < 1)
    return {};
  packet.resize(static_cast<std::size_t>(size));
  return packet;
}

bool VoiceProcessor::decode(std::span<const std::uint8_t> packet, std::span<float> output, bool fec)
{
  if (!ready() || packet.size() > kMaxPacket || output.size() != kFrame)
    return false;
  const auto length = static_cast<opus_int32>(packet.size());
  if (!packet.empty() &&
      opus_packet_get_nb_samples(packet.data(), length, kSampleRate) != static_cast<int>(kFrame))
    return false;
  const int decoded = opus_decode_float(m_impl->decoder, packet.empty() ? nullptr : packet.data(), length,
                                        output.data(), static_cast<int>(kFrame), fec ? 1 : 0);
  return decoded == static_cast<int>(kFrame);
}

bool VoiceProcessor::queuePlayback(std::span<const float> samples)
{
  if (samples.size() > kMaxQueued || m_impl->playbackQueue.size() + samples.size() > kMaxQueued)
    return false;
  if (!allFinite(samples))
    return false;
  m_impl->playbackQueue.insert(m_impl->playbackQueue.end(), samples.begin(), samples.end());
  return true;
}

std::size_t VoiceProcessor::playbackQueued() const
{
  return m_impl->playbackQueue.size();
}

bool VoiceProcessor::playback(std::span<float> output, double ratio)
{
  if (!std::isfinite(ratio) || ratio < kMinRatio || ratio > kMaxRatio)
    return false;
  if (output.size() != kBlock && output.size() != kBlock / 2)
    return false;
  if (m_impl->playbackQueue.size() < 2 * output.size())
    return false;
  // Smaller changes than this are noise of the drift estimate; each SetRatio rebuilds the
  // resampler's kernels.
  if (std::fabs(ratio - m_impl->lastRatio) > 0.0000001) {
    m_impl->playbackResampler->SetRatio(ratio);
    m_impl->lastRatio = ratio;
  }
  m_impl->playbackResampler->Resample(output.size(), output.data());
  return true;
}

} // namespace brimlock::audio
