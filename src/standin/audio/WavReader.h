#pragma once

// Reads a WAV file for the simulated microphone: linear PCM of 8, 16, 24 or 32 bits or 32- or
// 64-bit floats (also in the extensible format), any channel count and rate. The channels are
// mixed to mono and the rate turned into the microphone's by linear interpolation.

#include <string>
#include <vector>

namespace brimlock::standin {

struct WavSound
{
  // Mono samples at the rate asked for; empty with error set when the file cannot be used.
  std::vector<float> samples;
  std::string error;
};

WavSound readWav(const std::string &path, int rate);

} // namespace brimlock::standin
