#include "platform/macos/OSXClipboardHTMLConverter.h"

#include "runtime/Unicode.h"

namespace sys = brimlock::macos::sys;

IClipboard::Format OSXClipboardHTMLConverter::getFormat() const
{
  return IClipboard::kHTML;
}

std::string OSXClipboardHTMLConverter::getOSXFormat() const
{
  return "public.html";
}

std::string OSXClipboardHTMLConverter::doFromIClipboard(const std::string &data) const
{
  return data;
}

std::string OSXClipboardHTMLConverter::doToIClipboard(const std::string &data) const
{
  if (Unicode::isUTF8(data)) {
    return data;
  }
  return convertString(data, sys::cfStringGetSystemEncoding(), sys::kCFStringEncodingUTF8);
}
