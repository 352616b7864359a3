#pragma once

#include "platform/macos/OSXClipboardAnyTextConverter.h"

// HTML as "public.html": UTF-8 onto the pasteboard; read back as UTF-8 when it is, else taken as
// the system encoding.
class OSXClipboardHTMLConverter : public OSXClipboardAnyTextConverter
{
public:
  IClipboard::Format getFormat() const override;
  std::string getOSXFormat() const override;

protected:
  std::string doFromIClipboard(const std::string &data) const override;
  std::string doToIClipboard(const std::string &data) const override;
};
