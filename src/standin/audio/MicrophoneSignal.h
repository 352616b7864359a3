#pragma once

// What the simulated microphone hears: silence, a tone (steady, or for a number of frames and
// then silence) or recorded samples (once, or over and over). A new sound set from any thread
// starts with the next cycle the IO thread fills, at its first sample. Thread-safe.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace brimlock::standin {

class MicrophoneSignal
{
public:
  explicit MicrophoneSignal(int rate) : m_rate(rate) {}

  void silence();
  // amplitude: the sine's peak, 1 being full scale; frames 0: without end.
  void tone(double frequency, double amplitude, std::int64_t frames = 0);
  void play(std::vector<float> samples, bool loop);

  // Fills the samples of a cycle whose first frame is firstFrame (frames count up from 0 without
  // gaps); true when a sound set since the last cycle starts with this one.
  bool fill(std::int64_t firstFrame, std::span<float> samples);

private:
  enum class Kind { Silence, Tone, Samples };
  struct Sound
  {
    Kind kind = Kind::Silence;
    double frequency = 0;
    double amplitude = 0;
    std::int64_t frames = 0;
    std::shared_ptr<const std::vector<float>> samples;
    bool loop = false;
  };
  void set(Sound sound);

  const int m_rate;
  std::mutex m_mutex;
  Sound m_next;
  bool m_changed = false;
  // IO thread only: the sound playing and the frame it started at.
  Sound m_sound;
  std::int64_t m_origin = 0;
};

} // namespace brimlock::standin
