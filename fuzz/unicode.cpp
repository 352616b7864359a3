// Feeds arbitrary bytes to the Unicode conversions: none may crash, UTF-8 made
// from UTF-16 that was made from UTF-8 is valid, and text that passes the
// UTF-8 check survives the round trip unless a value had to be replaced. A
// leading U+FEFF is read back as a byte-order mark and dropped.
#include "runtime/Unicode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string input(reinterpret_cast<const char *>(data), size);
  bool errors = false;
  bool backErrors = false;

  const std::string utf16 = Unicode::UTF8ToUTF16(input, &errors);
  const std::string back = Unicode::UTF16ToUTF8(utf16, &backErrors);
  if (!Unicode::isUTF8(back) || backErrors) {
    std::abort();
  }
  const std::string byteOrderMark = "\xEF\xBB\xBF";
  const std::string expected =
      input.starts_with(byteOrderMark) ? input.substr(byteOrderMark.size()) : input;
  if (Unicode::isUTF8(input) && !errors && back != expected) {
    std::abort();
  }

  // Arbitrary 16-bit input may hold U+FFFE or U+FFFF, which convert as they
  // are and so need not pass the UTF-8 check afterwards.
  Unicode::UTF8ToUCS2(input, &errors);
  Unicode::isUTF8(Unicode::UCS2ToUTF8(input, &errors));
  Unicode::isUTF8(Unicode::UTF16ToUTF8(input, &errors));
  return 0;
}
