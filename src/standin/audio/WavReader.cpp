#include "standin/audio/WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace brimlock::standin {

namespace {

// Larger files are refused rather than read into memory: minutes of sound are far below.
constexpr std::uintmax_t kMaxFileBytes = 512u * 1024 * 1024;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint32_t le32(const unsigned char *p)
{
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint16_t le16(const unsigned char *p)
{
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// One sample of the given encoding, as a float in [-1, 1].
double sampleAt(const unsigned char *p, bool isFloat, std::uint16_t bits)
{
  if (isFloat) {
    if (bits == 32) {
      float value = 0;
      std::memcpy(&value, p, sizeof value);
      return value;
    }
    double value = 0;
    std::memcpy(&value, p, sizeof value);
    return value;
  }
  switch (bits) {
  case 8:
    return (static_cast<int>(p[0]) - 128) / 128.0;
  case 16:
    return static_cast<std::int16_t>(le16(p)) / 32768.0;
  case 24: {
    const std::uint32_t raw =
        std::uint32_t{p[0]} << 8 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 24;
    return static_cast<std::int32_t>(raw) / 2147483648.0;
  }
  default:
    return static_cast<std::int32_t>(le32(p)) / 2147483648.0;
  }
}

WavSound failure(const std::string &path, const std::string &why)
{
  return {{}, path + ": " + why};
}

} // namespace

WavSound readWav(const std::string &path, int rate)
{
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    return failure(path, "cannot be read");
  }
  const auto size = static_cast<std::uintmax_t>(file.tellg());
  if (size > kMaxFileBytes) {
    return failure(path, "is larger than 512 MiB");
  }
  std::vector<unsigned char> bytes(size);
  file.seekg(0);
  if (!file.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size))) {
    return failure(path, "cannot be read");
  }
  if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return failure(path, "is not a WAV file");
  }
  std::uint16_t format = 0;
  std::uint16_t channels = 0;
  std::uint32_t fileRate = 0;
  std::uint16_t bits = 0;
  const unsigned char *data = nullptr;
  std::size_t dataSize = 0;
  for (std::size_t at = 12; at + 8 <= size;) {
    const std::uint32_t chunkSize = le32(bytes.data() + at + 4);
    const unsigned char *body = bytes.data() + at + 8;
    if (chunkSize > size - at - 8) {
      return failure(path, "has a chunk that runs past the end of the file");
    }
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && chunkSize >= 16) {
      format = le16(body);
      channels = le16(body + 2);
      fileRate = le32(body + 4);
      bits = le16(body + 14);
      if (format == kFormatExtensible && chunkSize >= 26) {
        format = le16(body + 24);
      }
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      data = body;
      dataSize = chunkSize;
    }
    at += 8 + chunkSize + (chunkSize & 1);
  }
  if (format == 0 || data == nullptr) {
    return failure(path, "has no format or no data");
  }
  const bool isFloat = format == kFormatFloat;
  const bool supported = (format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                         (isFloat && (bits == 32 || bits == 64));
  if (!supported) {
    return failure(path, "is not linear PCM of 8, 16, 24 or 32 bits or floats of 32 or 64 bits");
  }
  if (channels == 0 || fileRate == 0 || fileRate > 768000) {
    return failure(path, "has no channels or an impossible rate");
  }
  const std::size_t frameBytes = static_cast<std::size_t>(channels) * bits / 8;
  const std::size_t frames = dataSize / frameBytes;
  std::vector<double> mono(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (std::uint16_t c = 0; c < channels; ++c) {
      sum += sampleAt(data + f * frameBytes + c * (bits / 8), isFloat, bits);
    }
    mono[f] = sum / channels;
  }
  WavSound sound;
  if (static_cast<int>(fileRate) == rate) {
    sound.samples.assign(mono.begin(), mono.end());
    return sound;
  }
  const double step = static_cast<double>(fileRate) / rate;
  const auto count = static_cast<std::size_t>(std::floor(static_cast<double>(frames) / step));
  sound.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double position = static_cast<double>(i) * step;
    const auto left = static_cast<std::size_t>(position);
    const double fraction = position - static_cast<double>(left);
    const double right = left + 1 < frames ? mono[left + 1] : mono[left];
    sound.samples[i] = static_cast<float>(mono[left] * (1 - fraction) + right * fraction);
  }
  return sound;
}

} // namespace brimlock::standin
