#include "runtime/StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace brimlock::string {

namespace {

struct Directive
{
  size_t pos;    // offset of the "%" in the format
  size_t length; // length of the whole directive
  size_t index;  // argument it stands for; 0 is "%"
};

// Reads the directive that starts at fmt[pos] == '%'. Returns true when it is
// a replacement; otherwise 'resume' is where scanning goes on.
bool parseDirective(const char *fmt, size_t pos, Directive &out, size_t &resume)
{
  const char next = fmt[pos + 1];
  if (next == '%') {
    out = {pos, 2, 0};
    return true;
  }
  if (next != '{') {
    resume = next == '\0' ? pos + 1 : pos + 2;
    return false;
  }
  const char *number = fmt + pos + 2;
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(number, &end, 10);
  const bool parsed = end != number && errno != ERANGE;
  if (parsed && value >= 0 && *end == '}') {
    out = {pos, static_cast<size_t>(end + 1 - (fmt + pos)), static_cast<size_t>(value)};
    return true;
  }
  resume = static_cast<size_t>(end - fmt);
  return false;
}

} // namespace

std::string format(const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  std::string result = vformat(fmt, args);
  va_end(args);
  return result;
}

std::string vformat(const char *fmt, va_list args)
{
  std::vector<Directive> directives;
  size_t maxIndex = 0;
  size_t pos = 0;
  while (fmt[pos] != '\0') {
    if (fmt[pos] != '%') {
      ++pos;
      continue;
    }
    Directive directive{};
    size_t resume = 0;
    if (parseDirective(fmt, pos, directive, resume)) {
      directives.push_back(directive);
      maxIndex = std::max(maxIndex, directive.index);
      pos += directive.length;
    } else {
      pos = resume;
    }
  }
  const size_t fmtLength = pos;

  std::vector<const char *> values(maxIndex + 1);
  std::vector<size_t> lengths(maxIndex + 1);
  values[0] = "%";
  lengths[0] = 1;
  for (size_t i = 1; i <= maxIndex; ++i) {
    values[i] = va_arg(args, const char *);
    lengths[i] = std::strlen(values[i]);
  }

  size_t resultLength = fmtLength;
  for (const Directive &d : directives) {
    resultLength = resultLength - d.length + lengths[d.index];
  }

  std::string result;
  result.reserve(resultLength);
  size_t copied = 0;
  for (const Directive &d : directives) {
    result.append(fmt + copied, d.pos - copied);
    result.append(values[d.index], lengths[d.index]);
    copied = d.pos + d.length;
  }
  result.append(fmt + copied, fmtLength - copied);
  return result;
}

std::string sprintf(const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  std::string result = vsprintf(fmt, args);
  va_end(args);
  return result;
}

std::string vsprintf(const char *fmt, va_list args)
{
  std::vector<char> buffer(1024);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer.data(), buffer.size(), fmt, copy);
    va_end(copy);
    if (n < 0) {
      // An encoding error or an over-long result: a larger buffer cannot help.
      throw std::invalid_argument("sprintf: the arguments cannot be formatted");
    }
    if (static_cast<size_t>(n) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(n));
    }
    buffer.resize(static_cast<size_t>(n) + 1);
  }
}

namespace {

unsigned char lowerAscii(char c)
{
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

} // namespace

bool CaselessCmp::cmpLess(char a, char b)
{
  return lowerAscii(a) < lowerAscii(b);
}

bool CaselessCmp::less(const std::string &a, const std::string &b)
{
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), &CaselessCmp::cmpLess);
}

bool CaselessCmp::equal(const std::string &a, const std::string &b)
{
  return !less(a, b) && !less(b, a);
}

} // namespace brimlock::string
