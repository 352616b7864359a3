#pragma once

#include <cstdarg>
#include <string>

// Stateless helpers on byte strings (UTF-8 or raw bytes).
namespace brimlock::string {

// Formats a message with numbered arguments: "%{n}" is replaced by the n-th
// C-string argument (n >= 1), "%{0}" and "%%" by "%". Any other "%" sequence,
// and a directive that is not a non-negative number closed by "}", stays as it
// is. The caller passes at least as many arguments as the largest index used.
std::string format(const char *fmt, ...);
std::string vformat(const char *fmt, va_list args);

// printf-style formatting into a string of any length. Throws
// std::invalid_argument when printf cannot format the arguments at all (an
// encoding error), which no larger buffer would cure.
std::string sprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vsprintf(const char *fmt, va_list args);

// Orders byte strings without regard to ASCII case; a proper prefix sorts first.
class CaselessCmp
{
public:
  bool operator()(const std::string &a, const std::string &b) const { return less(a, b); }
  static bool less(const std::string &a, const std::string &b);
  static bool equal(const std::string &a, const std::string &b);
  static bool cmpLess(char a, char b);
};

} // namespace brimlock::string
