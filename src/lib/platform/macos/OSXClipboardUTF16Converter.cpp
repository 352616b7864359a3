#include "platform/macos/OSXClipboardUTF16Converter.h"

#include "runtime/Unicode.h"

std::string OSXClipboardUTF16Converter::getOSXFormat() const
{
  return "public.utf16-plain-text";
}

std::string OSXClipboardUTF16Converter::doFromIClipboard(const std::string &data) const
{
  return Unicode::UTF8ToUTF16(data);
}

std::string OSXClipboardUTF16Converter::doToIClipboard(const std::string &data) const
{
  return Unicode::UTF16ToUTF8(data);
}
