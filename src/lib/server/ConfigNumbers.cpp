#include "server/ConfigNumbers.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace brimlock::server {

namespace {

locale_t cLocale()
{
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

float toFraction(double percent)
{
  return static_cast<float>(percent / 100.0);
}

} // namespace

bool parsePercent(const std::string &text, double &value)
{
  if (text.empty()) {
    return false;
  }
  char *end = nullptr;
  value = strtod_l(text.c_str(), &end, cLocale());
  return end == text.c_str() + text.size();
}

Config::Interval percentToInterval(double start, double end)
{
  return Config::Interval(toFraction(start), toFraction(end));
}

std::string formatPercent(float fraction)
{
  const double percent = static_cast<double>(fraction) * 100.0;
  // Enough digits after the point for the smallest fraction a float holds.
  constexpr int kMostDigits = 50;
  char buffer[128];
  std::string text;
  for (int precision = 0; precision <= kMostDigits; ++precision) {
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), percent, std::chars_format::fixed, precision);
    text.assign(buffer, result.ptr);
    double back = 0.0;
    if (parsePercent(text, back) && toFraction(back) == fraction) {
      break;
    }
  }
  return text;
}

} // namespace brimlock::server
