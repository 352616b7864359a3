#pragma once

// Reproducible speech-like signals and an echo room for the voice processor's tests and
// benchmarks: a pitch-varying voiced excitation shaped by moving vowel formants, in syllables
// with pauses; a stereo speaker reference; its echo through a delayed, decaying path; and the
// measures (level, frequency, echo return loss enhancement, near-end loss).

#include "gui/audio/VoiceProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace voice_signals {

constexpr double kRate = 48000.0;

// A small deterministic generator (the same signal in every run and on every machine).
class Random
{
public:
  explicit Random(std::uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
  // Uniform in [0, 1).
  double next()
  {
    m_state = m_state * 1664525u + 1013904223u;
    return static_cast<double>(m_state >> 8) / static_cast<double>(1u << 24);
  }
  double symmetric() { return 2.0 * next() - 1.0; }

private:
  std::uint32_t m_state;
};

struct Voice
{
  double pitchHz = 120.0;
  double syllablesPerSecond = 4.0;
  std::uint32_t seed = 1;
};

inline Voice talker()
{
  return {120.0, 4.0, 1};
}
inline Voice otherTalker()
{
  return {210.0, 3.3, 7};
}

// RMS of the samples.
inline double rms(std::span<const float> samples)
{
  double sum = 0.0;
  for (float s : samples) {
    sum += static_cast<double>(s) * s;
  }
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

inline double energy(std::span<const float> samples)
{
  double sum = 0.0;
  for (float s : samples) {
    sum += static_cast<double>(s) * s;
  }
  return sum;
}

// Mono speech-like signal of the given length at 48 kHz, scaled to the given RMS.
inline std::vector<float> speech(std::size_t count, const Voice &voice, double targetRms)
{
  static constexpr std::array<std::array<double, 3>, 5> kVowels{
      {{730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480}, {570, 840, 2410}, {300, 870, 2240}}};
  Random random(voice.seed);
  std::vector<double> out(count);
  double phase = 0.0;
  double y1[3] = {}, y2[3] = {};
  std::size_t vowel = 0;
  double lastSyllable = -1.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double syllable = std::floor(t * voice.syllablesPerSecond);
    if (syllable != lastSyllable) {
      lastSyllable = syllable;
      vowel = static_cast<std::size_t>(random.next() * kVowels.size()) % kVowels.size();
    }
    // Voiced excitation: one pulse per pitch period, the pitch drifting like intonation.
    const double pitch = voice.pitchHz * (1.0 + 0.12 * std::sin(2 * std::numbers::pi * 0.7 * t) +
                                          0.04 * std::sin(2 * std::numbers::pi * 3.1 * t));
    phase += pitch / kRate;
    double excitation = 0.0;
    if (phase >= 1.0) {
      phase -= 1.0;
      excitation = 1.0;
    }
    excitation += 0.03 * random.symmetric();
    // Syllable envelope, with a pause of a quarter second every two seconds.
    const double within = t * voice.syllablesPerSecond - syllable;
    double envelope = std::sqrt(std::max(0.0, std::sin(std::numbers::pi * within)));
    if (std::fmod(t, 2.0) > 1.75) {
      envelope = 0.0;
    }
    double sample = 0.0;
    static constexpr double kWeights[3] = {1.0, 0.5, 0.25};
    for (int f = 0; f < 3; ++f) {
      const double r = std::exp(-std::numbers::pi * 100.0 / kRate);
      const double theta = 2 * std::numbers::pi * kVowels[vowel][static_cast<std::size_t>(f)] / kRate;
      const double y = (1 - r) * excitation + 2 * r * std::cos(theta) * y1[f] - r * r * y2[f];
      y2[f] = y1[f];
      y1[f] = y;
      sample += kWeights[f] * y;
    }
    out[n] = envelope * sample;
  }
  double sum = 0.0;
  for (double s : out) {
    sum += s * s;
  }
  const double scale = sum > 0 ? targetRms / std::sqrt(sum / static_cast<double>(count)) : 0.0;
  std::vector<float> result(count);
  for (std::size_t n = 0; n < count; ++n) {
    result[n] = static_cast<float>(std::clamp(out[n] * scale, -1.0, 1.0));
  }
  return result;
}

// A sine of the given frequency and peak amplitude, starting at sample `offset`.
inline std::vector<float> sine(std::size_t count, double rate, double frequency, double amplitude,
                               std::size_t offset = 0)
{
  std::vector<float> out(count);
  for (std::size_t n = 0; n < count; ++n) {
    out[n] = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(n + offset) / rate));
  }
  return out;
}

// Frequency of a steady sine from its rising zero crossings (interpolated between samples).
inline double sineFrequency(std::span<const float> samples, double rate)
{
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t n = 1; n < samples.size(); ++n) {
    if (samples[n - 1] < 0.0f && samples[n] >= 0.0f) {
      const double at = static_cast<double>(n - 1) + samples[n - 1] / (samples[n - 1] - samples[n]);
      if (first < 0) {
        first = at;
      } else {
        ++crossings;
      }
      last = at;
    }
  }
  return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// The speaker reference: interleaved stereo, the right channel a quieter, slightly later copy
// of the left, as a voice panned off centre.
inline std::vector<float> stereoReference(std::span<const float> mono)
{
  constexpr std::size_t kShift = 12;
  std::vector<float> out(2 * mono.size());
  for (std::size_t n = 0; n < mono.size(); ++n) {
    out[2 * n] = mono[n];
    out[2 * n + 1] = n >= kShift ? 0.7f * mono[n - kShift] : 0.0f;
  }
  return out;
}

// The echo of a stereo reference at the microphone: each channel through its own path that
// starts `delayMs` later and decays over about 10 ms, at `gain` overall.
inline std::vector<float> echoOf(std::span<const float> stereo, int delayMs, double gain)
{
  const std::size_t frames = stereo.size() / 2;
  const std::size_t delay = static_cast<std::size_t>(delayMs) * 48;
  constexpr std::size_t kTaps = 480;
  std::vector<double> path[2];
  Random random(99);
  for (auto &taps : path) {
    taps.resize(kTaps);
    for (std::size_t k = 0; k < kTaps; ++k) {
      taps[k] = random.symmetric() * std::exp(-static_cast<double>(k) / 96.0);
    }
    taps[0] = 1.0;
    double sum = 0.0;
    for (double tap : taps) {
      sum += tap * tap;
    }
    for (double &tap : taps) {
      tap *= gain / std::sqrt(sum);
    }
  }
  std::vector<float> out(frames, 0.0f);
  for (std::size_t n = delay; n < frames; ++n) {
    double sum = 0.0;
    const std::size_t from = n - delay;
    for (std::size_t k = 0; k < kTaps && k <= from; ++k) {
      sum += path[0][k] * stereo[2 * (from - k)] + path[1][k] * stereo[2 * (from - k) + 1];
    }
    out[n] = static_cast<float>(sum);
  }
  return out;
}

// A room: the far talker on the speakers, their echo at the microphone, optionally a near
// talker, and a faint noise floor. Runs the processor's echo cancellation block by block with
// the delay the audio worker passes (20 ms) and keeps the output.
struct EchoRoom
{
  EchoRoom(double seconds, int echoDelayMs, bool nearTalk)
  {
    const auto count = static_cast<std::size_t>(seconds * kRate);
    far = stereoReference(speech(count, talker(), 0.1));
    echo = echoOf(far, echoDelayMs, 0.5);
    nearSpeech = nearTalk ? speech(count, otherTalker(), 0.05) : std::vector<float>(count, 0.0f);
    microphone.resize(count);
    Random random(5);
    for (std::size_t n = 0; n < count; ++n) {
      microphone[n] = echo[n] + nearSpeech[n] + static_cast<float>(0.0003 * random.symmetric());
    }
    output.assign(count, 0.0f);
  }

  std::size_t blocks() const { return microphone.size() / brimlock::audio::VoiceProcessor::kBlock; }

  bool process(brimlock::audio::VoiceProcessor &processor, std::size_t block)
  {
    constexpr std::size_t kBlock = brimlock::audio::VoiceProcessor::kBlock;
    return processor.echoCancel(std::span<const float>(microphone).subspan(block * kBlock, kBlock),
                                std::span<const float>(far).subspan(2 * block * kBlock, 2 * kBlock), 20,
                                std::span<float>(output).subspan(block * kBlock, kBlock));
  }

  bool processAll(brimlock::audio::VoiceProcessor &processor)
  {
    for (std::size_t b = 0; b < blocks(); ++b) {
      if (!process(processor, b)) {
        return false;
      }
    }
    return true;
  }

  std::span<const float> window(const std::vector<float> &signal, double from, double to) const
  {
    const auto begin = static_cast<std::size_t>(from * kRate);
    const auto end = std::min(signal.size(), static_cast<std::size_t>(to * kRate));
    return std::span<const float>(signal).subspan(begin, end - begin);
  }

  // Echo return loss enhancement over [from, to) seconds, in dB: how much quieter the output
  // is than the microphone (with no near talker, the microphone is the echo).
  double erleDb(double from, double to) const
  {
    return 10.0 * std::log10(energy(window(microphone, from, to)) / energy(window(output, from, to)));
  }

  // The near talker within the output over [from, to) seconds: the lag (under 2 ms) at which the
  // near speech correlates best with the output, and its gain there (its projection).
  struct NearPart
  {
    std::size_t lag = 0;
    double gain = 0.0;
  };
  NearPart nearPart(double from, double to) const
  {
    const auto talk = window(nearSpeech, from, to);
    const auto begin = static_cast<std::size_t>(from * kRate);
    NearPart best;
    for (std::size_t lag = 0; lag < 96; ++lag) {
      double dot = 0.0;
      for (std::size_t n = 0; n < talk.size() && begin + n + lag < output.size(); ++n) {
        dot += static_cast<double>(talk[n]) * output[begin + n + lag];
      }
      if (dot > best.gain) {
        best = {lag, dot};
      }
    }
    best.gain /= energy(talk);
    return best;
  }

  // Loss of the near talker through the canceller over [from, to) seconds, in dB.
  double nearLossDb(double from, double to) const
  {
    const double gain = nearPart(from, to).gain;
    return gain > 0 ? -20.0 * std::log10(gain) : 200.0;
  }

  // What is left in the output once the near talker's part is taken out, relative to the echo at
  // the microphone over [from, to) seconds, in dB (residual echo and distortion together).
  double echoLeftDb(double from, double to) const
  {
    const NearPart part = nearPart(from, to);
    const auto talk = window(nearSpeech, from, to);
    const auto begin = static_cast<std::size_t>(from * kRate);
    double left = 0.0;
    for (std::size_t n = 0; n < talk.size() && begin + n + part.lag < output.size(); ++n) {
      const double d = output[begin + n + part.lag] - part.gain * talk[n];
      left += d * d;
    }
    return 10.0 * std::log10(left / energy(window(echo, from, to)));
  }

  std::vector<float> far;
  std::vector<float> echo;
  std::vector<float> nearSpeech;
  std::vector<float> microphone;
  std::vector<float> output;
};

} // namespace voice_signals
