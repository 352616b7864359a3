#include "computer/KeyMap.h"

#include <gtest/gtest.h>

using brimlock::KeyMap;

namespace {

TEST(KeyNames, ParseKey)
{
  struct Case
  {
    const char *text;
    bool ok;
    KeyID key;
  } cases[] = {
      {"space", true, 0x20},      {"SPACE", true, 0x20},
      {"A", true, 0x41},          {"a", true, 0x61},
      {"\\u00e9", true, 0xE9},    {"\\u00E9", true, 0xE9},
      {"\\u0x12", true, 0x12},    {"\\u00e", false, 0},
      {"\\u00zz", false, 0},      {" ", false, 0},
      {"ab", false, 0},           {"", true, 0},
      {"Control", false, 0},      {"control_l", true, kKeyControl_L},
      {"AltGr", true, kKeyAltGr}, {"F35", true, 0xEFE0},
      {"KP_9", true, 0xEFB9},     {"\xc3\xa9", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    KeyID key = 12345;
    EXPECT_EQ(KeyMap::parseKey(c.text, key), c.ok);
    EXPECT_EQ(key, c.key);
  }
}

TEST(KeyNames, ParseModifiers)
{
  struct Case
  {
    const char *text;
    bool ok;
    KeyModifierMask mask;
    const char *rest;
  } cases[] = {
      {"Shift+Control+x", true, KeyModifierShift | KeyModifierControl, "x"},
      {" Alt + F1 ", true, KeyModifierAlt, "F1"},
      {"Control++", true, KeyModifierControl, "+"},
      {"+", true, 0, "+"},
      {"Shift+", true, KeyModifierShift, ""},
      {"cOnTrOl+Delete", true, KeyModifierControl, "Delete"},
      {"AltGr+a", true, KeyModifierAltGr, "a"},
      {"", true, 0, ""},
      {" \t ", true, 0, ""},
      {"Shift+Shift+a", false, 0, nullptr},
      {"Shift a", false, 0, nullptr},
      {"Shift+)", false, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    KeyModifierMask mask = 0;
    ASSERT_EQ(KeyMap::parseModifiers(text, mask), c.ok);
    if (c.ok) {
      EXPECT_EQ(mask, c.mask);
      EXPECT_EQ(text, c.rest);
    }
  }
}

TEST(KeyNames, FormatKey)
{
  struct Case
  {
    KeyID key;
    KeyModifierMask mask;
    const char *text;
  } cases[] = {
      {0x61, KeyModifierControl | KeyModifierShift, "Shift+Control+a"},
      {0x20, 0, "Space"},
      {0xE9, 0, "\\u00e9"},
      {0x1F600, 0, "\\u1f600"},
      {0, KeyModifierAlt, "Alt"},
      {0, 0, ""},
      {0x41, KeyModifierCapsLock, "A"},
      {kKeyDelete, KeyModifierControl | KeyModifierAlt, "Control+Alt+Delete"},
      {kKeyAltGr, KeyModifierAltGr, "AltGr+AltGr"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KeyMap::formatKey(c.key, c.mask), c.text);
  }
}

TEST(KeyNames, FormattedKeysParseBackToTheSameKeyAndModifiers)
{
  struct Case
  {
    KeyID key;
    KeyModifierMask mask;
  } cases[] = {
      {'+', KeyModifierControl},
      {0xE9, KeyModifierShift},
      {kKeyDelete, KeyModifierControl | KeyModifierAlt},
      {0x20, KeyModifierSuper | KeyModifierMeta},
      {'a', 0},
      {0xEFBE, KeyModifierAltGr},
  };
  for (const Case &c : cases) {
    std::string text = KeyMap::formatKey(c.key, c.mask);
    SCOPED_TRACE(text);
    KeyModifierMask mask = 0;
    KeyID key = 0;
    ASSERT_TRUE(KeyMap::parseModifiers(text, mask));
    ASSERT_TRUE(KeyMap::parseKey(text, key));
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(key, c.key);
  }
}

TEST(KeyNames, LogTextNeverNamesPrintableKeys)
{
  for (KeyID key : {KeyID{'a'}, KeyID{0xE9}, KeyID{0x0301}, KeyID{0x1F600}}) {
    EXPECT_EQ(KeyMap::loggableKey(key), "<char>");
  }
  EXPECT_EQ(KeyMap::loggableKey(kKeyShift_L), "efe1");
  EXPECT_EQ(KeyMap::loggableKey(kKeyCompose), "ef20");
}

} // namespace
