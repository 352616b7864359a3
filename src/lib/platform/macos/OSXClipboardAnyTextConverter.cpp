#include "platform/macos/OSXClipboardAnyTextConverter.h"

#include <algorithm>

namespace sys = brimlock::macos::sys;

IClipboard::Format OSXClipboardAnyTextConverter::getFormat() const
{
  return IClipboard::kText;
}

std::string OSXClipboardAnyTextConverter::fromIClipboard(const std::string &data) const
{
  return doFromIClipboard(convertLinefeedToMacOS(data));
}

std::string OSXClipboardAnyTextConverter::toIClipboard(const std::string &data) const
{
  return convertLinefeedToUnix(doToIClipboard(data));
}

std::string OSXClipboardAnyTextConverter::convertLinefeedToMacOS(const std::string &text)
{
  std::string copy = text;
  std::replace(copy.begin(), copy.end(), '\n', '\r');
  return copy;
}

std::string OSXClipboardAnyTextConverter::convertLinefeedToUnix(const std::string &text)
{
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      result.push_back(text[i]);
      continue;
    }
    result.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    }
  }
  return result;
}

std::string OSXClipboardAnyTextConverter::convertString(const std::string &data,
                                                        sys::StringEncoding fromEncoding,
                                                        sys::StringEncoding toEncoding)
{
  const std::optional<std::u16string> text = sys::cfStringCreateWithCString(data.c_str(), fromEncoding);
  if (!text) {
    return {};
  }
  std::size_t length = 0;
  sys::cfStringGetBytes(*text, toEncoding, 0, nullptr, 0, length);
  std::string result(length, '\0');
  sys::cfStringGetBytes(*text, toEncoding, 0, reinterpret_cast<std::uint8_t *>(result.data()), length,
                        length);
  result.resize(length);
  return result;
}
