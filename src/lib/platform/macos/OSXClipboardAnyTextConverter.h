#pragma once

#include "platform/macos/IOSXClipboardConverter.h"
#include "platform/macos/sys/TextEncoding.h"

// The common base of the text-like converters: the system's text ends lines with a line feed,
// the pasteboard's with a carriage return. The subclass converts the encoding.
class OSXClipboardAnyTextConverter : public IOSXClipboardConverter
{
public:
  IClipboard::Format getFormat() const override;
  std::string fromIClipboard(const std::string &data) const override;
  std::string toIClipboard(const std::string &data) const override;

  // Every line feed becomes a carriage return.
  static std::string convertLinefeedToMacOS(const std::string &text);
  // A carriage return followed by a line feed, and a lone carriage return, become one line feed.
  static std::string convertLinefeedToUnix(const std::string &text);

protected:
  virtual std::string doFromIClipboard(const std::string &data) const = 0;
  virtual std::string doToIClipboard(const std::string &data) const = 0;

  // The text up to its first NUL, from one encoding to the other; cut at the first character the
  // target cannot represent, empty when the bytes are not text in the source encoding.
  static std::string convertString(const std::string &data, brimlock::macos::sys::StringEncoding fromEncoding,
                                   brimlock::macos::sys::StringEncoding toEncoding);
};
