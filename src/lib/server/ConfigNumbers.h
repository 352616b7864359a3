#pragma once

#include "server/Config.h"

#include <string>

namespace brimlock::server {

// Reads a whole text as a decimal number the way strtod does in the C
// locale, whatever locale the process has set (the text always uses ".").
bool parsePercent(const std::string &text, double &value);

// Two percentages as an interval of fractions in single precision.
Config::Interval percentToInterval(double start, double end);

// The shortest percentage text that parsePercent and percentToInterval turn
// back into exactly this fraction ("50", "33.3333").
std::string formatPercent(float fraction);

} // namespace brimlock::server
