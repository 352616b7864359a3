#include "standin/audio/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brimlock::standin {

namespace {

constexpr std::uint64_t kHeaderBytes = 44;
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

void put32(std::vector<unsigned char> &out, std::uint32_t value)
{
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<unsigned char>(value >> shift));
  }
}

void put16(std::vector<unsigned char> &out, std::uint16_t value)
{
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

} // namespace

WavWriter::WavWriter(const std::string &path, int rate, int channels)
    : m_path(path), m_rate(rate), m_channels(std::max(channels, 1))
{
  m_file = std::fopen(path.c_str(), "wb");
  if (m_file == nullptr) {
    m_error = path + ": cannot be written";
    return;
  }
  writeHeader();
}

WavWriter::~WavWriter()
{
  if (m_file != nullptr) {
    flush();
    std::fclose(m_file);
  }
}

void WavWriter::append(std::span<const float> samples)
{
  if (m_file == nullptr || !m_error.empty()) {
    return;
  }
  const std::uint64_t bytes = samples.size() * 2;
  if (m_dataBytes + bytes > kMaxDataBytes) {
    m_error = m_path + ": the recording reached the WAV format's 4 GiB and ends here";
    return;
  }
  std::vector<unsigned char> out;
  out.reserve(bytes);
  for (const float sample : samples) {
    const float clipped = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 32767.0f))));
  }
  std::fwrite(out.data(), 1, out.size(), m_file);
  m_dataBytes += bytes;
}

void WavWriter::flush()
{
  if (m_file == nullptr) {
    return;
  }
  writeHeader();
  std::fseek(m_file, 0, SEEK_END);
  std::fflush(m_file);
}

void WavWriter::writeHeader()
{
  std::vector<unsigned char> header;
  header.insert(header.end(), {'R', 'I', 'F', 'F'});
  put32(header, static_cast<std::uint32_t>(kHeaderBytes - 8 + m_dataBytes));
  header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(header, 16);
  put16(header, 1);
  put16(header, static_cast<std::uint16_t>(m_channels));
  put32(header, static_cast<std::uint32_t>(m_rate));
  put32(header, static_cast<std::uint32_t>(m_rate * m_channels * 2));
  put16(header, static_cast<std::uint16_t>(m_channels * 2));
  put16(header, 16);
  header.insert(header.end(), {'d', 'a', 't', 'a'});
  put32(header, static_cast<std::uint32_t>(m_dataBytes));
  std::fseek(m_file, 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), m_file);
}

} // namespace brimlock::standin
