#pragma once

// WAV files made by hand for the tests, byte by byte, in the encodings the reader takes.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace wav_fixtures {

struct Encoding
{
  std::uint16_t format = 1; // 1 PCM, 3 float, 0xFFFE extensible (with a PCM subformat)
  std::uint16_t bits = 16;
};

inline void put(std::vector<unsigned char> &out, std::uint64_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
}

// A WAV file of interleaved samples in [-1, 1].
inline std::vector<unsigned char> wavBytes(Encoding encoding, std::uint16_t channels, std::uint32_t rate,
                                           const std::vector<double> &samples)
{
  std::vector<unsigned char> data;
  const bool isFloat = encoding.format == 3;
  for (const double sample : samples) {
    if (isFloat && encoding.bits == 32) {
      const float value = static_cast<float>(sample);
      std::uint32_t raw = 0;
      std::memcpy(&raw, &value, sizeof raw);
      put(data, raw, 4);
    } else if (isFloat) {
      std::uint64_t raw = 0;
      std::memcpy(&raw, &sample, sizeof raw);
      put(data, raw, 8);
    } else if (encoding.bits == 8) {
      put(data, static_cast<std::uint64_t>(std::lround(sample * 127.0) + 128), 1);
    } else {
      const double scale = std::ldexp(1.0, encoding.bits - 1) - 1.0;
      put(data, static_cast<std::uint64_t>(std::llround(sample * scale)), encoding.bits / 8);
    }
  }
  const bool extensible = encoding.format == 0xFFFE;
  const std::uint32_t fmtSize = extensible ? 40 : 16;
  std::vector<unsigned char> out{'R', 'I', 'F', 'F'};
  put(out, 4 + 8 + fmtSize + 8 + data.size(), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(out, fmtSize, 4);
  put(out, encoding.format, 2);
  put(out, channels, 2);
  put(out, rate, 4);
  put(out, rate * channels * encoding.bits / 8, 4);
  put(out, channels * encoding.bits / 8, 2);
  put(out, encoding.bits, 2);
  if (extensible) {
    put(out, 22, 2);
    put(out, encoding.bits, 2);
    put(out, 0, 4);
    put(out, 1, 2); // the subformat's first two bytes: PCM
    out.insert(out.end(), 14, 0);
  }
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(out, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline void writeFile(const std::string &path, const std::vector<unsigned char> &bytes)
{
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A sine of that frequency and peak, the same on every channel.
inline std::vector<double> sine(double frequency, double amplitude, std::uint32_t rate, std::size_t frames,
                                std::uint16_t channels = 1)
{
  std::vector<double> samples;
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::uint16_t c = 0; c < channels; ++c) {
      samples.push_back(amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(f) / rate));
    }
  }
  return samples;
}

} // namespace wav_fixtures
