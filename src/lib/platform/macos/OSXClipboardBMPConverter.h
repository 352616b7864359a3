#pragma once

#include "platform/macos/IOSXClipboardConverter.h"

#include <cstddef>
#include <cstdint>

// Bitmaps as "com.microsoft.bmp": the system's device-independent bitmap wrapped in a BMP file
// header for the pasteboard, and unwrapped again. Bitmaps come from the peer and from other
// programs: a header whose palette does not fit the bytes is refused (empty result).
class OSXClipboardBMPConverter : public IOSXClipboardConverter
{
public:
  IClipboard::Format getFormat() const override;
  std::string getOSXFormat() const override;
  std::string fromIClipboard(const std::string &data) const override;
  std::string toIClipboard(const std::string &data) const override;

  // Where the pixels start in a device-independent bitmap, after its header, colour masks and
  // palette; 0 when the header is too short or invalid. May exceed size for a damaged bitmap.
  static std::uint64_t dibPixelOffset(const std::uint8_t *data, std::size_t size);
};
