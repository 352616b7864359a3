#include "server/HotKeyText.h"

#include "computer/KeyMap.h"
#include "runtime/StringUtil.h"

namespace brimlock::server {

std::string formatHotKey(KeyID key, KeyModifierMask mask)
{
  if (key == '#' || key == ',' || key == ')') {
    return formatModifierPrefix(mask) + brimlock::string::sprintf("\\u%04x", static_cast<unsigned int>(key));
  }
  return KeyMap::formatKey(key, mask);
}

std::string formatModifierPrefix(KeyModifierMask mask)
{
  std::string text = KeyMap::formatKey(0, mask);
  if (!text.empty()) {
    text += '+';
  }
  return text;
}

} // namespace brimlock::server
