#pragma once

#include "protocol/IClipboard.h"

#include <string>

// Converts between one format of the system's clipboard and one flavour of the pasteboard.
class IOSXClipboardConverter
{
public:
  virtual ~IOSXClipboardConverter() = default;

  virtual IClipboard::Format getFormat() const = 0;
  // The pasteboard flavour type.
  virtual std::string getOSXFormat() const = 0;
  // Bytes in the system's format to bytes for the pasteboard.
  virtual std::string fromIClipboard(const std::string &data) const = 0;
  // Pasteboard bytes to bytes in the system's format.
  virtual std::string toIClipboard(const std::string &data) const = 0;
};
