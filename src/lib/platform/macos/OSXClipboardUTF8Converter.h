#pragma once

#include "platform/macos/OSXClipboardAnyTextConverter.h"

// Text as "public.utf8-plain-text".
class OSXClipboardUTF8Converter : public OSXClipboardAnyTextConverter
{
public:
  std::string getOSXFormat() const override;

protected:
  std::string doFromIClipboard(const std::string &data) const override;
  std::string doToIClipboard(const std::string &data) const override;
};
