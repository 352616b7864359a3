#pragma once

// The record carried by the key events (KeyStateKeyDown, KeyStateKeyUp,
// KeyStateKeyRepeat). The key-state interface exposes it as IKeyState::KeyInfo.
//
// A record is made on the heap by one of the alloc operations and released
// as an object with delete (its text goes with it): by the event queue after
// dispatch, or by whoever keeps it (the server's hotkey rules).

#include "computer/KeyTypes.h"

#include <cstdint>
#include <set>
#include <string>

struct KeyInfo
{
  // Target computers as text: empty for the default (no explicit targets),
  // "*" for every computer, otherwise each name followed by a colon after one
  // leading colon, as in ":a:b:".
  using Targets = std::string;
  using Names = std::set<std::string>;

  static KeyInfo *alloc(KeyID key, KeyModifierMask mask, KeyButton button, std::int32_t count);
  static KeyInfo *alloc(KeyID key, KeyModifierMask mask, KeyButton button, std::int32_t count,
                        const Names &names);
  static KeyInfo *alloc(const KeyInfo &other);

  // True when the targets text is absent or empty.
  static bool isDefault(const char *targets);
  // Whether the targets text names the computer (case-sensitive); "*" names all.
  static bool contains(const char *targets, const std::string &name);
  static bool equal(const KeyInfo *a, const KeyInfo *b);
  // Builds a targets text from names in ascending byte order; a name "*"
  // makes the whole text "*".
  static Targets join(const Names &names);
  // Turns a targets text back into names.
  static void split(const char *targets, Names &names);

  KeyID m_key = 0;
  KeyModifierMask m_mask = 0;
  KeyButton m_button = 0;
  // Repeats for a repeat event; 1 for press and release.
  std::int32_t m_count = 0;
  Targets m_targets;
};
