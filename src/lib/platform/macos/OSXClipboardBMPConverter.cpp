#include "platform/macos/OSXClipboardBMPConverter.h"

#include "runtime/Log.h"

using brimlock::log;

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kDefaultPixelOffset = 54;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

std::uint32_t readUInt32(const std::uint8_t *data)
{
  return static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
         (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
}

std::uint16_t readUInt16(const std::uint8_t *data)
{
  return static_cast<std::uint16_t>(data[0] | (data[1] << 8));
}

void writeUInt32(std::string &out, std::uint32_t value)
{
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

const std::uint8_t *bytes(const std::string &data)
{
  return reinterpret_cast<const std::uint8_t *>(data.data());
}

} // namespace

IClipboard::Format OSXClipboardBMPConverter::getFormat() const
{
  return IClipboard::kBitmap;
}

std::string OSXClipboardBMPConverter::getOSXFormat() const
{
  return "com.microsoft.bmp";
}

std::uint64_t OSXClipboardBMPConverter::dibPixelOffset(const std::uint8_t *data, std::size_t size)
{
  if (size < 16) {
    return 0;
  }
  const std::uint32_t headerSize = readUInt32(data);
  if (headerSize < 12 || headerSize > size) {
    return 0;
  }
  if (headerSize < kInfoHeaderSize) {
    return headerSize;
  }
  std::uint64_t offset = headerSize;
  if (headerSize == kInfoHeaderSize) {
    const std::uint32_t compression = readUInt32(data + 16);
    if (compression == kBitFields) {
      offset = 52;
    } else if (compression == kAlphaBitFields) {
      offset = 56;
    }
  }
  const std::uint16_t bitCount = readUInt16(data + 14);
  if (bitCount >= 1 && bitCount <= 8) {
    // A palette holds at most one colour per pixel value, whatever the header claims.
    const std::uint64_t maxColours = std::uint64_t{1} << bitCount;
    const std::uint64_t coloursUsed = readUInt32(data + 32);
    const std::uint64_t colours = (coloursUsed == 0 || coloursUsed > maxColours) ? maxColours : coloursUsed;
    offset += 4 * colours;
  }
  return offset;
}

std::string OSXClipboardBMPConverter::fromIClipboard(const std::string &data) const
{
  if (data.size() < 4) {
    log("%z4rejecting clipboard dib, too small to wrap as bmp, size: %zu bytes", data.size());
    return {};
  }
  const std::uint64_t offset = dibPixelOffset(bytes(data), data.size());
  if (offset > data.size()) {
    log("%z4rejecting clipboard dib, palette beyond its end, size: %zu bytes", data.size());
    return {};
  }
  const std::uint64_t pixelOffset = offset == 0 ? kDefaultPixelOffset : offset + kFileHeaderSize;
  std::string file = "BM";
  writeUInt32(file, static_cast<std::uint32_t>(data.size() + kFileHeaderSize));
  writeUInt32(file, 0);
  writeUInt32(file, static_cast<std::uint32_t>(pixelOffset));
  file += data;
  return file;
}

std::string OSXClipboardBMPConverter::toIClipboard(const std::string &data) const
{
  if (data.size() <= kFileHeaderSize) {
    log("%z4rejecting clipboard bmp, too small to parse, size: %zu bytes", data.size());
    return {};
  }
  if (data[0] != 'B' || data[1] != 'M') {
    log("%z4rejecting clipboard bmp, missing bm magic");
    return {};
  }
  const std::uint64_t filePixelOffset = readUInt32(bytes(data) + 10);
  const std::size_t dibSize = data.size() - kFileHeaderSize;
  const std::uint64_t offset = dibPixelOffset(bytes(data) + kFileHeaderSize, dibSize);
  if (offset > dibSize) {
    log("%z4rejecting clipboard bmp, palette beyond its end, size: %zu bytes", data.size());
    return {};
  }
  if (offset != 0 && offset + kFileHeaderSize < filePixelOffset && data.size() >= filePixelOffset) {
    // Drop the gap between the palette and the pixels.
    return data.substr(kFileHeaderSize, static_cast<std::size_t>(offset)) +
           data.substr(static_cast<std::size_t>(filePixelOffset));
  }
  return data.substr(kFileHeaderSize);
}
