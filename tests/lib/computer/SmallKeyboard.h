#pragma once

#include "computer/KeyMap.h"

#include <string>
#include <vector>

// A small two-group keyboard for the planning and key-state tests.
//
// Group 0 ("en"): a/A on button 1, c/C on button 9, 5 on button 23, x nowhere;
// the dead acute on button 40 and e/E on button 15; Delete on button 52; Shift_L 57, Control_L 60,
// Alt_L 59, CapsLock 58.
// Group 1 ("fr"): c/C on button 20, x/X on button 8, Shift_L 57, Control_L 60.
namespace smallkeyboard {

using brimlock::KeyMap;

constexpr KeyButton kButtonA = 1;
constexpr KeyButton kButtonX = 8;
constexpr KeyButton kButtonC = 9;
constexpr KeyButton kButtonE = 15;
constexpr KeyButton kButtonC1 = 20;
constexpr KeyButton kButton5 = 23;
constexpr KeyButton kButtonAcute = 40;
constexpr KeyButton kButtonDelete = 52;
constexpr KeyButton kButtonShift = 57;
constexpr KeyButton kButtonCapsLock = 58;
constexpr KeyButton kButtonAlt = 59;
constexpr KeyButton kButtonControl = 60;

inline KeyMap::KeyItem item(KeyID key, int32_t group, KeyButton button, KeyModifierMask required = 0,
                            KeyModifierMask sensitive = 0, uint32_t clientData = 0)
{
  KeyMap::KeyItem result;
  result.m_key = key;
  result.m_group = group;
  result.m_button = button;
  result.m_required = required;
  result.m_sensitive = sensitive;
  result.m_clientData = clientData;
  KeyMap::initModifierKey(result);
  return result;
}

// Adds a letter typed on one button: lower case plain, upper case with Shift.
inline void addLetter(KeyMap &map, char lower, int32_t group, KeyButton button)
{
  map.addKeyEntry(item(static_cast<KeyID>(lower), group, button, 0, KeyModifierShift));
  map.addKeyEntry(
      item(static_cast<KeyID>(lower - 'a' + 'A'), group, button, KeyModifierShift, KeyModifierShift));
}

// Fills the map as a platform key state would, without finishing it.
inline void fill(KeyMap &map)
{
  addLetter(map, 'a', 0, kButtonA);
  addLetter(map, 'c', 0, kButtonC);
  addLetter(map, 'e', 0, kButtonE);
  map.addKeyEntry(item('5', 0, kButton5));
  map.addKeyEntry(item(0x0301, 0, kButtonAcute, 0, 0, 1));
  map.addKeyEntry(item(kKeyDelete, 0, kButtonDelete));
  for (int32_t group = 0; group < 2; ++group) {
    map.addKeyEntry(item(kKeyShift_L, group, kButtonShift));
    map.addKeyEntry(item(kKeyControl_L, group, kButtonControl));
  }
  map.addKeyEntry(item(kKeyAlt_L, 0, kButtonAlt));
  map.addKeyEntry(item(kKeyCapsLock, 0, kButtonCapsLock));
  addLetter(map, 'c', 1, kButtonC1);
  addLetter(map, 'x', 1, kButtonX);
}

inline std::vector<std::string> languages()
{
  return {"en", "fr"};
}

} // namespace smallkeyboard
