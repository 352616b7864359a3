#pragma once

#include "computer/KeyTypes.h"

#include <string>

namespace brimlock::server {

// The key text of hotkey rules ("Control+Alt+x"): KeyMap::formatKey, except
// that the characters the server configuration text reserves ("#", ",", ")")
// are written as "\u%04x", so that the text reads back as the same key.
std::string formatHotKey(KeyID key, KeyModifierMask mask);

// The modifier names of the mask followed by "+" ("Shift+"), or nothing for
// no named modifier: what stands before a button number.
std::string formatModifierPrefix(KeyModifierMask mask);

} // namespace brimlock::server
