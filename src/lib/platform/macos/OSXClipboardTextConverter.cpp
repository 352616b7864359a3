#include "platform/macos/OSXClipboardTextConverter.h"

namespace sys = brimlock::macos::sys;

std::string OSXClipboardTextConverter::getOSXFormat() const
{
  return "public.plain-text";
}

std::string OSXClipboardTextConverter::doFromIClipboard(const std::string &data) const
{
  return convertString(data, sys::kCFStringEncodingUTF8, sys::cfStringGetSystemEncoding());
}

std::string OSXClipboardTextConverter::doToIClipboard(const std::string &data) const
{
  return convertString(data, sys::cfStringGetSystemEncoding(), sys::kCFStringEncodingUTF8);
}
