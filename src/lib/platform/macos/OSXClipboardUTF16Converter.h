#pragma once

#include "platform/macos/OSXClipboardAnyTextConverter.h"

// Text as "public.utf16-plain-text", UTF-16 in host byte order.
class OSXClipboardUTF16Converter : public OSXClipboardAnyTextConverter
{
public:
  std::string getOSXFormat() const override;

protected:
  std::string doFromIClipboard(const std::string &data) const override;
  std::string doToIClipboard(const std::string &data) const override;
};
