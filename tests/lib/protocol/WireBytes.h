#pragma once

// Small helpers to spell wire bytes in tests.

#include <cstdint>
#include <string>

namespace wire {

inline std::string be32(std::uint32_t value)
{
  return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                     static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A length-prefixed packet around body.
inline std::string packet(const std::string &body)
{
  return be32(static_cast<std::uint32_t>(body.size())) + body;
}

// Bytes from hexadecimal text; blanks are ignored.
inline std::string hex(const char *text)
{
  std::string bytes;
  int high = -1;
  for (const char *p = text; *p != '\0'; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (*p >= 'a' && *p <= 'f') {
      digit = *p - 'a' + 10;
    } else if (*p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      continue;
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  return bytes;
}

inline std::string toHex(const std::string &bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text.push_back(digits[c >> 4]);
    text.push_back(digits[c & 15]);
  }
  return text;
}

} // namespace wire
