#pragma once

#include <cstdint>
#include <string>

// Checks and converts text between UTF-8, UCS-2 and UTF-16. Sixteen-bit text
// is passed as bytes holding units in host byte order; a leading byte-order
// mark on 16-bit input is honoured. The conversions never fail: what cannot be
// converted becomes U+FFFD, and the optional errors flag (first cleared) tells
// when a value had to be replaced for want of room in the target form or a
// 16-bit sequence was broken. Malformed UTF-8 becomes U+FFFD without setting
// the flag.
class Unicode
{
public:
  static const uint32_t s_invalid = 0xFFFF;
  static const uint32_t s_replacement = 0xFFFD;

  static bool isUTF8(const std::string &text);

  static std::string UTF8ToUCS2(const std::string &text, bool *errors = nullptr);
  static std::string UTF8ToUTF16(const std::string &text, bool *errors = nullptr);

  static std::string UCS2ToUTF8(const std::string &text, bool *errors = nullptr);
  static std::string UTF16ToUTF8(const std::string &text, bool *errors = nullptr);

private:
  // Values above largest become U+FFFD and set errors; the others take one
  // unit, or a surrogate pair above U+FFFF.
  static std::string UTF8To16Bit(const std::string &text, uint32_t largest, bool *errors);
  static uint32_t fromUTF8(const uint8_t *&data, size_t &remaining);
  static void toUTF8(std::string &out, uint32_t c, bool *errors);
  static std::string doUCS2ToUTF8(const uint8_t *data, size_t count, bool *errors);
  static std::string doUTF16ToUTF8(const uint8_t *data, size_t count, bool *errors);
};
