#pragma once

// A WAV file of 16-bit linear PCM written while sound arrives: the header's sizes are brought up
// to date at every flush, so that the file read at any time (also while the program still runs,
// or after it was killed) holds what was flushed. Not thread-safe.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace brimlock::standin {

class WavWriter
{
public:
  // Creates (or empties) the file; error() says why when it cannot.
  WavWriter(const std::string &path, int rate, int channels);
  ~WavWriter();
  WavWriter(const WavWriter &) = delete;
  WavWriter &operator=(const WavWriter &) = delete;

  bool isOpen() const { return m_file != nullptr; }
  const std::string &error() const { return m_error; }
  // Interleaved samples in [-1, 1] (beyond it they are clipped). Once the file would pass the
  // format's 4 GiB, nothing more is written and error() says so.
  void append(std::span<const float> samples);
  // Writes what was appended and the header's sizes.
  void flush();
  std::uint64_t frames() const { return m_dataBytes / (2 * static_cast<std::uint64_t>(m_channels)); }

private:
  void writeHeader();

  std::FILE *m_file = nullptr;
  std::string m_path;
  std::string m_error;
  int m_rate = 0;
  int m_channels = 0;
  std::uint64_t m_dataBytes = 0;
};

} // namespace brimlock::standin
