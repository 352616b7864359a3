#pragma once

#include <QByteArray>

#include <map>

namespace brimlock::demo {

// The simulated Mac's virtual key codes (US layout) of the letters the demonstrations type.
const std::map<char, int> &letterKeyCodes();

// The scenario lines of one round on a server's Mac, the first input at `at` seconds: the
// pointer over the right edge, a little further, the word typed, a left click when asked, and
// the pointer `back` pixels to the left. The round lasts about a second.
QByteArray crossingRound(double at, const char *word, bool click, int back);

} // namespace brimlock::demo
