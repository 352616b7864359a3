// Building the key map from the enabled keyboard layouts.

#include "KeyStateFixture.h"

namespace {

using brimlock::KeyMap;
using brimlock::standin::SimulatedComputer;

constexpr std::int32_t kUSGroup = 0;
constexpr std::int32_t kFrenchGroup = 1;
constexpr std::int32_t kRussianGroup = 3;

class KeyMapFromLayouts : public KeyStateFixture
{
protected:
  void SetUp() override { m_keyState.updateKeyMap(); }
};

TEST_F(KeyMapFromLayouts, CapitalAIsTypedWithShiftOrCapsLock)
{
  std::vector<KeyModifierMask> required;
  const auto items = entries('A', kUSGroup);
  ASSERT_EQ(items.size(), 3u);
  for (const KeyMap::KeyItem &item : items) {
    EXPECT_EQ(item.m_button, 1);
    EXPECT_EQ(item.m_sensitive, KeyModifierShift | KeyModifierControl | KeyModifierAlt);
    EXPECT_FALSE(item.m_dead);
    required.push_back(item.m_required);
  }
  // The layout's Caps Lock bit reaches the key map as Control.
  EXPECT_EQ(required, (std::vector<KeyModifierMask>{KeyModifierShift, KeyModifierControl,
                                                    KeyModifierShift | KeyModifierControl}));
}

TEST_F(KeyMapFromLayouts, SmallAIsTypedWithoutModifiers)
{
  const auto items = entries('a', kUSGroup);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].m_required, 0u);
  EXPECT_EQ(items[0].m_button, 1);
}

TEST_F(KeyMapFromLayouts, CommandKeysAreBothSuperAndMeta)
{
  for (std::int32_t group = 0; group < 4; ++group) {
    for (KeyID key : {kKeySuper_L, kKeyMeta_L}) {
      const auto items = entries(key, group);
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0].m_button, 0x38);
    }
    for (KeyID key : {kKeySuper_R, kKeyMeta_R}) {
      const auto items = entries(key, group);
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0].m_button, 0x37);
    }
    EXPECT_EQ(entries(kKeySuper_L, group)[0].m_generated, KeyModifierSuper);
    EXPECT_EQ(entries(kKeyMeta_L, group)[0].m_generated, KeyModifierMeta);
  }
}

TEST_F(KeyMapFromLayouts, OptionEOnUSIsTheDeadAcute)
{
  const auto items = entries(0x0301, kUSGroup);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].m_button, 0x0F);
  EXPECT_EQ(items[0].m_required, KeyModifierAlt);
  EXPECT_TRUE(items[0].m_dead);
  EXPECT_EQ(items[0].m_clientData, 1u);
}

TEST_F(KeyMapFromLayouts, FrenchCircumflexIsABareDeadKey)
{
  const auto items = entries(0x0302, kFrenchGroup);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].m_button, 0x22);
  EXPECT_EQ(items[0].m_required, 0u);
  EXPECT_TRUE(items[0].m_dead);
}

TEST_F(KeyMapFromLayouts, EveryEnabledLayoutIsAGroup)
{
  EXPECT_EQ(m_keyMap.getNumGroups(), 4);
  const auto cyrillic = entries(0x0444, kRussianGroup);
  ASSERT_EQ(cyrillic.size(), 1u);
  EXPECT_EQ(cyrillic[0].m_button, 1);
  EXPECT_TRUE(entries(0x0444, kUSGroup).empty());
}

TEST_F(KeyMapFromLayouts, CapsLockIsAHalfDuplexLockKey)
{
  const auto items = entries(kKeyCapsLock, kUSGroup);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].m_lock);
  EXPECT_EQ(items[0].m_button, 0x3A);
  EXPECT_TRUE(m_keyMap.isHalfDuplex(kKeyCapsLock, 0x3A));
}

TEST_F(KeyStateFixture, ALayoutWithoutLayoutDataGivesOnlyTheSpecialKeys)
{
  m_mac.setInputSourceEnabled(SimulatedComputer::kJapaneseInputMethod, true);
  m_keyState.updateKeyMap();
  ASSERT_EQ(m_keyMap.getNumGroups(), 5);
  EXPECT_EQ(entries(0xEF51, 4).size(), 1u); // Left
  EXPECT_TRUE(entries('a', 4).empty());
  EXPECT_TRUE(m_log.contains("no keyboard resource for group 4"));
  EXPECT_TRUE(m_log.contains("using key layout for group 3"));
}

TEST_F(KeyStateFixture, DisabledLayoutsAreNoGroups)
{
  m_mac.setInputSourceEnabled(SimulatedComputer::kFrench, false);
  m_mac.setInputSourceEnabled(SimulatedComputer::kGerman, false);
  m_keyState.updateKeyMap();
  EXPECT_EQ(m_keyMap.getNumGroups(), 2);
  EXPECT_EQ(entries(0x0444, 1).size(), 1u);
}

TEST_F(KeyStateFixture, AFailedListingKeepsThePreviousKeyMap)
{
  m_keyState.updateKeyMap();
  m_mac.setInputSourceListFails(true);
  m_keyState.updateKeyMap();
  EXPECT_TRUE(m_log.contains("can't get keyboard layouts"));
  EXPECT_EQ(m_keyMap.getNumGroups(), 4);
  EXPECT_EQ(entries('a', kUSGroup).size(), 1u);

  m_mac.setInputSourceListFails(false);
  m_keyState.fakeKeyDown('a', 0, 1, "");
  ASSERT_FALSE(m_mac.posted().empty());
  EXPECT_EQ(m_mac.posted().front().keyCode, 0);
}

} // namespace
