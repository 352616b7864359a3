#include "computer/KeyMap.h"

#include "runtime/StringUtil.h"

#include <cstdlib>
#include <mutex>

// Key and modifier names, as the server configuration and log lines use them.

namespace brimlock {

namespace {

struct KeyNameRow
{
  const char *m_name;
  KeyID m_key;
};

const KeyNameRow kKeyNameMap[] = {
    {"BackSpace", 0xEF08},
    {"Tab", 0xEF09},
    {"Linefeed", 0xEF0A},
    {"Clear", 0xEF0B},
    {"Return", 0xEF0D},
    {"Pause", 0xEF13},
    {"ScrollLock", 0xEF14},
    {"SysReq", 0xEF15},
    {"Escape", 0xEF1B},
    {"Henkan", 0xEF23},
    {"Zenkaku", 0xEF2A},
    {"Home", 0xEF50},
    {"Left", 0xEF51},
    {"Up", 0xEF52},
    {"Right", 0xEF53},
    {"Down", 0xEF54},
    {"PageUp", 0xEF55},
    {"PageDown", 0xEF56},
    {"End", 0xEF57},
    {"Begin", 0xEF58},
    {"Select", 0xEF60},
    {"Print", 0xEF61},
    {"Execute", 0xEF62},
    {"Insert", 0xEF63},
    {"Undo", 0xEF65},
    {"Redo", 0xEF66},
    {"Menu", 0xEF67},
    {"Find", 0xEF68},
    {"Cancel", 0xEF69},
    {"Help", 0xEF6A},
    {"Break", 0xEF6B},
    {"LeftTab", 0xEE20},
    {"Delete", 0xEFFF},
    {"KP_Space", 0xEF80},
    {"KP_Tab", 0xEF89},
    {"KP_Enter", 0xEF8D},
    {"KP_F1", 0xEF91},
    {"KP_F2", 0xEF92},
    {"KP_F3", 0xEF93},
    {"KP_F4", 0xEF94},
    {"KP_Home", 0xEF95},
    {"KP_Left", 0xEF96},
    {"KP_Up", 0xEF97},
    {"KP_Right", 0xEF98},
    {"KP_Down", 0xEF99},
    {"KP_PageUp", 0xEF9A},
    {"KP_PageDown", 0xEF9B},
    {"KP_End", 0xEF9C},
    {"KP_Begin", 0xEF9D},
    {"KP_Insert", 0xEF9E},
    {"KP_Delete", 0xEF9F},
    {"KP_Multiply", 0xEFAA},
    {"KP_Add", 0xEFAB},
    {"KP_Separator", 0xEFAC},
    {"KP_Subtract", 0xEFAD},
    {"KP_Decimal", 0xEFAE},
    {"KP_Divide", 0xEFAF},
    {"KP_0", 0xEFB0},
    {"KP_1", 0xEFB1},
    {"KP_2", 0xEFB2},
    {"KP_3", 0xEFB3},
    {"KP_4", 0xEFB4},
    {"KP_5", 0xEFB5},
    {"KP_6", 0xEFB6},
    {"KP_7", 0xEFB7},
    {"KP_8", 0xEFB8},
    {"KP_9", 0xEFB9},
    {"KP_Equal", 0xEFBD},
    {"F1", 0xEFBE},
    {"F2", 0xEFBF},
    {"F3", 0xEFC0},
    {"F4", 0xEFC1},
    {"F5", 0xEFC2},
    {"F6", 0xEFC3},
    {"F7", 0xEFC4},
    {"F8", 0xEFC5},
    {"F9", 0xEFC6},
    {"F10", 0xEFC7},
    {"F11", 0xEFC8},
    {"F12", 0xEFC9},
    {"F13", 0xEFCA},
    {"F14", 0xEFCB},
    {"F15", 0xEFCC},
    {"F16", 0xEFCD},
    {"F17", 0xEFCE},
    {"F18", 0xEFCF},
    {"F19", 0xEFD0},
    {"F20", 0xEFD1},
    {"F21", 0xEFD2},
    {"F22", 0xEFD3},
    {"F23", 0xEFD4},
    {"F24", 0xEFD5},
    {"F25", 0xEFD6},
    {"F26", 0xEFD7},
    {"F27", 0xEFD8},
    {"F28", 0xEFD9},
    {"F29", 0xEFDA},
    {"F30", 0xEFDB},
    {"F31", 0xEFDC},
    {"F32", 0xEFDD},
    {"F33", 0xEFDE},
    {"F34", 0xEFDF},
    {"F35", 0xEFE0},
    {"AltGr", 0xEF7E},
    {"NumLock", 0xEF7F},
    {"Shift_L", 0xEFE1},
    {"Shift_R", 0xEFE2},
    {"Control_L", 0xEFE3},
    {"Control_R", 0xEFE4},
    {"CapsLock", 0xEFE5},
    {"ShiftLock", 0xEFE6},
    {"Meta_L", 0xEFE7},
    {"Meta_R", 0xEFE8},
    {"Alt_L", 0xEFE9},
    {"Alt_R", 0xEFEA},
    {"Super_L", 0xEFEB},
    {"Super_R", 0xEFEC},
    {"Hyper_L", 0xEFED},
    {"Hyper_R", 0xEFEE},
    {"Eject", 0xE001},
    {"Sleep", 0xE05F},
    {"WWWBack", 0xE0A6},
    {"WWWForward", 0xE0A7},
    {"WWWRefresh", 0xE0A8},
    {"WWWStop", 0xE0A9},
    {"WWWSearch", 0xE0AA},
    {"WWWFavorites", 0xE0AB},
    {"WWWHome", 0xE0AC},
    {"AudioMute", 0xE0AD},
    {"AudioDown", 0xE0AE},
    {"AudioUp", 0xE0AF},
    {"AudioNext", 0xE0B0},
    {"AudioPrev", 0xE0B1},
    {"AudioStop", 0xE0B2},
    {"AudioPlay", 0xE0B3},
    {"AppMail", 0xE0B4},
    {"AppMedia", 0xE0B5},
    {"AppUser1", 0xE0B6},
    {"AppUser2", 0xE0B7},
    {"Space", 0x0020},
    {"Exclaim", 0x0021},
    {"DoubleQuote", 0x0022},
    {"Number", 0x0023},
    {"Dollar", 0x0024},
    {"Percent", 0x0025},
    {"Ampersand", 0x0026},
    {"Apostrophe", 0x0027},
    {"ParenthesisL", 0x0028},
    {"ParenthesisR", 0x0029},
    {"Asterisk", 0x002A},
    {"Plus", 0x002B},
    {"Comma", 0x002C},
    {"Minus", 0x002D},
    {"Period", 0x002E},
    {"Slash", 0x002F},
    {"Colon", 0x003A},
    {"Semicolon", 0x003B},
    {"Less", 0x003C},
    {"Equal", 0x003D},
    {"Greater", 0x003E},
    {"Question", 0x003F},
    {"At", 0x0040},
    {"BracketL", 0x005B},
    {"Backslash", 0x005C},
    {"BracketR", 0x005D},
    {"Circumflex", 0x005E},
    {"Underscore", 0x005F},
    {"Grave", 0x0060},
    {"BraceL", 0x007B},
    {"Bar", 0x007C},
    {"BraceR", 0x007D},
    {"Tilde", 0x007E},
    {nullptr, 0},
};

struct ModifierNameRow
{
  const char *m_name;
  KeyModifierMask m_mask;
};

const ModifierNameRow kModifierNameMap[] = {
    {"Alt", KeyModifierAlt},
    {"AltGr", KeyModifierAltGr},
    {"Control", KeyModifierControl},
    {"Meta", KeyModifierMeta},
    {"Shift", KeyModifierShift},
    {"Super", KeyModifierSuper},
    {nullptr, 0},
};

const char *const kBlanks = " \t";

} // namespace

std::map<std::string, KeyID, string::CaselessCmp> *KeyMap::s_nameToKeyMap = nullptr;
std::map<std::string, KeyModifierMask, string::CaselessCmp> *KeyMap::s_nameToModifierMap = nullptr;
std::map<KeyID, std::string> *KeyMap::s_keyToNameMap = nullptr;
std::map<KeyModifierMask, std::string> *KeyMap::s_modifierToNameMap = nullptr;

void KeyMap::initKeyNameMaps()
{
  // Built once for the whole process and never freed; the lock only matters
  // when a log line on another thread formats a key while the maps are built.
  static std::once_flag once;
  std::call_once(once, [] {
    s_nameToKeyMap = new std::map<std::string, KeyID, string::CaselessCmp>;
    s_keyToNameMap = new std::map<KeyID, std::string>;
    for (const KeyNameRow *row = kKeyNameMap; row->m_name != nullptr; ++row) {
      (*s_nameToKeyMap)[row->m_name] = row->m_key;
      (*s_keyToNameMap)[row->m_key] = row->m_name;
    }
    s_nameToModifierMap = new std::map<std::string, KeyModifierMask, string::CaselessCmp>;
    s_modifierToNameMap = new std::map<KeyModifierMask, std::string>;
    for (const ModifierNameRow *row = kModifierNameMap; row->m_name != nullptr; ++row) {
      (*s_nameToModifierMap)[row->m_name] = row->m_mask;
      (*s_modifierToNameMap)[row->m_mask] = row->m_name;
    }
  });
}

bool KeyMap::parseKey(const std::string &text, KeyID &key)
{
  initKeyNameMaps();
  key = 0;

  auto named = s_nameToKeyMap->find(text);
  if (named != s_nameToKeyMap->end()) {
    key = named->second;
    return true;
  }
  if (text.size() == 1) {
    // A graphic character of the C locale: printable ASCII other than space.
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c < 0x21 || c > 0x7E) {
      return false;
    }
    key = c;
    return true;
  }
  if (text.size() == 6 && text[0] == '\\' && text[1] == 'u') {
    const char *digits = text.c_str() + 2;
    char *end = nullptr;
    const long value = std::strtol(digits, &end, 16);
    if (end != digits + 4) {
      return false;
    }
    key = static_cast<KeyID>(value);
    return true;
  }
  return text.empty();
}

bool KeyMap::parseModifiers(std::string &text, KeyModifierMask &mask)
{
  initKeyNameMaps();
  mask = 0;

  std::string::size_type begin = text.find_first_not_of(kBlanks);
  while (begin != std::string::npos) {
    std::string::size_type end = text.find_first_of(" \t+)", begin);
    if (end == std::string::npos) {
      end = text.size();
    }

    if (end == begin) {
      // No component: a "+" here is the key itself, as in "Control++".
      if (text[begin] != '+') {
        return false;
      }
      text.erase(0, begin);
      return true;
    }

    auto modifier = s_nameToModifierMap->find(text.substr(begin, end - begin));
    if (modifier == s_nameToModifierMap->end()) {
      // The key name: keep it without surrounding blanks.
      text.erase(0, begin);
      const std::string::size_type last = text.find_last_not_of(kBlanks);
      text.erase(last == std::string::npos ? 0 : last + 1);
      return true;
    }
    if ((mask & modifier->second) != 0) {
      return false;
    }
    mask |= modifier->second;

    const std::string::size_type next = text.find_first_not_of(kBlanks, end);
    if (next == std::string::npos) {
      break;
    }
    if (text[next] != '+') {
      return false;
    }
    begin = text.find_first_not_of(kBlanks, next + 1);
  }
  text.clear();
  return true;
}

std::string KeyMap::formatKey(KeyID key, KeyModifierMask mask)
{
  initKeyNameMaps();

  std::string text;
  for (int32_t bit = 0; bit < kKeyModifierNumBits; ++bit) {
    const KeyModifierMask modifier = 1u << bit;
    if ((mask & modifier) == 0) {
      continue;
    }
    auto name = s_modifierToNameMap->find(modifier);
    if (name != s_modifierToNameMap->end()) {
      text += name->second;
      text += '+';
    }
  }

  if (key != 0) {
    auto name = s_keyToNameMap->find(key);
    if (name != s_keyToNameMap->end()) {
      text += name->second;
    } else if (key >= 0x21 && key <= 0x7E) {
      text += static_cast<char>(key);
    } else {
      text += string::sprintf("\\u%04x", static_cast<unsigned int>(key));
    }
  } else if (!text.empty()) {
    text.pop_back();
  }
  return text;
}

} // namespace brimlock
