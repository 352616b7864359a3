#pragma once

#include <cstdint>
#include <string>

// Device-independent bitmaps and BMP files for the clipboard tests, little-endian as on the wire.
namespace bitmaps {

inline void put32(std::string &out, std::size_t at, std::uint32_t value)
{
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

inline void put16(std::string &out, std::size_t at, std::uint16_t value)
{
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}

// A bitmap with a 40-byte header, the bit count, compression and colours-used fields, followed
// by extra bytes (palette and pixels) of a recognisable pattern.
inline std::string dib(std::uint16_t bitCount, std::uint32_t compression, std::uint32_t coloursUsed,
                       std::size_t extra)
{
  std::string out(40 + extra, '\0');
  put32(out, 0, 40);
  put32(out, 4, 2);
  put32(out, 8, 2);
  put16(out, 12, 1);
  put16(out, 14, bitCount);
  put32(out, 16, compression);
  put32(out, 32, coloursUsed);
  for (std::size_t i = 40; i < out.size(); ++i) {
    out[i] = static_cast<char>(i * 7);
  }
  return out;
}

// A BMP file: the 14-byte file header with the pixel offset, then the bitmap.
inline std::string file(const std::string &bitmap, std::uint32_t pixelOffset)
{
  std::string out(14, '\0');
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, static_cast<std::uint32_t>(bitmap.size() + 14));
  put32(out, 10, pixelOffset);
  return out + bitmap;
}

inline std::uint32_t read32(const std::string &data, std::size_t at)
{
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(data[at + i]);
  }
  return value;
}

} // namespace bitmaps
