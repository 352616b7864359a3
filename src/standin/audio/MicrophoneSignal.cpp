#include "standin/audio/MicrophoneSignal.h"

#include <cmath>
#include <numbers>

namespace brimlock::standin {

void MicrophoneSignal::silence()
{
  set({});
}

void MicrophoneSignal::tone(double frequency, double amplitude, std::int64_t frames)
{
  Sound sound;
  sound.kind = Kind::Tone;
  sound.frequency = frequency;
  sound.amplitude = amplitude;
  sound.frames = frames;
  set(std::move(sound));
}

void MicrophoneSignal::play(std::vector<float> samples, bool loop)
{
  Sound sound;
  sound.kind = Kind::Samples;
  sound.samples = std::make_shared<const std::vector<float>>(std::move(samples));
  sound.loop = loop;
  set(std::move(sound));
}

void MicrophoneSignal::set(Sound sound)
{
  std::lock_guard lock(m_mutex);
  m_next = std::move(sound);
  m_changed = true;
}

bool MicrophoneSignal::fill(std::int64_t firstFrame, std::span<float> samples)
{
  bool started = false;
  {
    std::lock_guard lock(m_mutex);
    if (m_changed) {
      m_sound = m_next;
      m_origin = firstFrame;
      m_changed = false;
      started = true;
    }
  }
  // The phase in cycles is kept below one, so that it stays exact however long the sound plays.
  const double step = m_sound.frequency / m_rate;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::int64_t at = firstFrame + static_cast<std::int64_t>(i) - m_origin;
    float value = 0;
    if (m_sound.kind == Kind::Tone && (m_sound.frames == 0 || at < m_sound.frames)) {
      const double phase = std::fmod(step * static_cast<double>(at), 1.0);
      value = static_cast<float>(m_sound.amplitude * std::sin(2.0 * std::numbers::pi * phase));
    } else if (m_sound.kind == Kind::Samples && !m_sound.samples->empty()) {
      const auto length = static_cast<std::int64_t>(m_sound.samples->size());
      if (m_sound.loop || at < length) {
        value = (*m_sound.samples)[static_cast<std::size_t>(at % length)];
      }
    }
    samples[i] = value;
  }
  return started;
}

} // namespace brimlock::standin
