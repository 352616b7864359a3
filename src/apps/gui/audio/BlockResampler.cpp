#include "gui/audio/BlockResampler.h"

#include "gui/audio/VoiceProcessor.h"

namespace brimlock::audio {

using namespace pipeline;

BlockResampler::BlockResampler(VoiceProcessor &processor, Channels channels, std::uint32_t maxFrameCount)
    : m_processor(processor), m_channels(static_cast<std::uint32_t>(channels)),
      // Less than one 10 ms block waits between two device blocks.
      m_staging(static_cast<std::size_t>(maxFrameCount + kMaxBlockSamples) * m_channels)
{
}

BlockResampler::Format BlockResampler::takeRate(double rate)
{
  if (m_lastRate != 0 && m_lastRate != rate) {
    return Format::RateChanged;
  }
  m_lastRate = rate;
  return wholeHundreds(rate) ? Format::Accepted : Format::Unsupported;
}

BlockResampler::Continuity BlockResampler::follow(std::uint64_t hostTimeNs, std::uint32_t frameCount,
                                                  double rate)
{
  Continuity continuity;
  if (m_expectedNs != 0) {
    continuity.delta = signedDelta(hostTimeNs, m_expectedNs);
    if (magnitude(continuity.delta) <= kContinuityTolerance) {
      continuity.timing = Timing::Continuous;
      shiftTime(m_blockTime, continuity.delta);
    } else {
      // A gap or an overlap: what is staged no longer lines up with the device's time.
      continuity.timing = Timing::Gap;
      m_staged = 0;
      m_blockTime = hostTimeNs;
    }
  }
  m_expectedNs = hostTimeNs + static_cast<std::uint64_t>(static_cast<double>(frameCount) * 1e9 / rate);
  if (m_blockTime == 0) {
    m_blockTime = hostTimeNs;
  }
  return continuity;
}

bool BlockResampler::resampleBlock(std::span<const float> input, std::span<float> output)
{
  return m_channels == static_cast<std::uint32_t>(Channels::Mono) ? m_processor.resampleMono(input, output)
                                                                  : m_processor.resampleStereo(input, output);
}

void BlockResampler::dropStaged()
{
  m_staged = 0;
}

void BlockResampler::restart()
{
  m_staged = 0;
  m_blockTime = 0;
  m_expectedNs = 0;
}

void BlockResampler::clear()
{
  restart();
  m_lastRate = 0;
}

} // namespace brimlock::audio
