#pragma once

#include "platform/macos/OSXClipboardAnyTextConverter.h"

// Text as "public.plain-text" in the system encoding; characters it cannot represent cut the
// text there.
class OSXClipboardTextConverter : public OSXClipboardAnyTextConverter
{
public:
  std::string getOSXFormat() const override;

protected:
  std::string doFromIClipboard(const std::string &data) const override;
  std::string doToIClipboard(const std::string &data) const override;
};
