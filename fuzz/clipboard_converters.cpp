// Feeds arbitrary bytes, as a peer or another program could put them on a clipboard, to the
// macOS clipboard converters: none may crash or read outside the bytes, a bitmap is either
// refused or wrapped whole, an unwrapped bitmap is never longer than its file, and text read
// from the pasteboard never keeps a carriage return.
#include "platform/macos/OSXClipboardBMPConverter.h"
#include "platform/macos/OSXClipboardHTMLConverter.h"
#include "platform/macos/OSXClipboardTextConverter.h"
#include "platform/macos/OSXClipboardUTF16Converter.h"
#include "platform/macos/OSXClipboardUTF8Converter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string input(reinterpret_cast<const char *>(data), size);

  const OSXClipboardBMPConverter bitmap;
  const std::string file = bitmap.fromIClipboard(input);
  if (!file.empty() &&
      (file.size() != input.size() + 14 || file.compare(14, std::string::npos, input) != 0)) {
    std::abort();
  }
  if (!file.empty() && bitmap.toIClipboard(file).size() > input.size()) {
    std::abort();
  }
  if (bitmap.toIClipboard(input).size() + 14 > input.size() && bitmap.toIClipboard(input).size() != 0) {
    std::abort();
  }
  OSXClipboardBMPConverter::dibPixelOffset(data, size);

  const std::unique_ptr<OSXClipboardAnyTextConverter> texts[] = {
      std::make_unique<OSXClipboardHTMLConverter>(), std::make_unique<OSXClipboardUTF8Converter>(),
      std::make_unique<OSXClipboardUTF16Converter>(), std::make_unique<OSXClipboardTextConverter>()};
  for (const auto &converter : texts) {
    if (converter->toIClipboard(input).find('\r') != std::string::npos) {
      std::abort();
    }
    converter->toIClipboard(converter->fromIClipboard(input));
  }
  if (OSXClipboardAnyTextConverter::convertLinefeedToUnix(input).size() > input.size()) {
    std::abort();
  }
  return 0;
}
