#include "KeystrokeText.h"
#include "SmallKeyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using brimlock::KeyMap;
using namespace smallkeyboard;
using Texts = std::vector<std::string>;

namespace {

class KeyMapPlanning : public ::testing::Test
{
protected:
  void SetUp() override
  {
    fill(m_map);
    m_map.finish();
    m_map.setLanguageData(languages());
    m_map.setProductType("macos");
  }

  // Plans the key from the fixture's table and state; returns the button of
  // the item (or -1 for no item) and leaves the plan in m_keys.
  int plan(KeyID key, KeyModifierMask wanted, int32_t group = 0, const std::string &language = "en",
           bool repeat = false)
  {
    m_keys.clear();
    const KeyMap::KeyItem *result =
        m_map.mapKey(m_keys, key, group, m_active, m_state, wanted, repeat, language);
    return result == nullptr ? -1 : result->m_button;
  }

  void holdShift()
  {
    m_active.insert({KeyModifierShift, item(kKeyShift_L, 0, kButtonShift)});
    m_state = KeyModifierShift;
  }

  KeyMap m_map;
  KeyMap::Keystrokes m_keys;
  KeyMap::ModifierToKeys m_active;
  KeyModifierMask m_state = 0;
};

TEST_F(KeyMapPlanning, ShiftedLetterFromNothingPressesAndReleasesShiftAroundTheKey)
{
  EXPECT_EQ(plan('A', KeyModifierShift), kButtonA);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"+57", "+1", "-57"}));
  EXPECT_TRUE(m_active.empty());
  EXPECT_EQ(m_state, 0u);
}

TEST_F(KeyMapPlanning, LowerCaseLetterWhileShiftIsHeldReleasesAndRestoresShift)
{
  holdShift();
  EXPECT_EQ(plan('a', 0), kButtonA);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"-57", "+1", "+57"}));
  ASSERT_EQ(m_active.count(KeyModifierShift), 1u);
  EXPECT_EQ(m_active.find(KeyModifierShift)->second.m_button, kButtonShift);
  EXPECT_EQ(m_state, KeyModifierShift);
}

TEST_F(KeyMapPlanning, CommandKeySearchesFromTheActiveGroupNotTheLanguageGroup)
{
  // "en" names group 0, where c is on button 9; the active group is 1.
  EXPECT_EQ(plan('c', KeyModifierControl, 1, "en"), kButtonC1);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"+60", "+20", "-60"}));

  // A character key starts at the language's group and switches to it.
  EXPECT_EQ(plan('c', 0, 1, "en"), kButtonC);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"g=0", "+9"}));
}

TEST_F(KeyMapPlanning, KeyOnlyInAnotherGroupPlansAnAbsoluteGroupStep)
{
  EXPECT_EQ(plan('x', 0, 0, "de"), kButtonX);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"g=1", "+8"}));
}

TEST_F(KeyMapPlanning, GroupPseudoKeysPlanOneRelativeStepAndNoItem)
{
  EXPECT_EQ(plan(kKeyNextGroup, 0), -1);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"g+1"}));
  EXPECT_EQ(plan(kKeyPrevGroup, 0), -1);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"g-1"}));
}

TEST_F(KeyMapPlanning, LockModifierIsToggledWithPressAndRelease)
{
  EXPECT_EQ(plan(kKeySetModifiers, KeyModifierCapsLock), 0);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"+58", "-58"}));
  EXPECT_EQ(m_state, KeyModifierCapsLock);

  EXPECT_EQ(plan(kKeyClearModifiers, KeyModifierCapsLock), 0);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"+58", "-58"}));
  EXPECT_EQ(m_state, 0u);
}

TEST_F(KeyMapPlanning, HalfDuplexLockButtonIsPressedToSetAndReleasedToClear)
{
  m_map.addHalfDuplexButton(kButtonCapsLock);
  EXPECT_EQ(plan(kKeySetModifiers, KeyModifierCapsLock), 0);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"+58"}));
  EXPECT_EQ(plan(kKeyClearModifiers, KeyModifierCapsLock), 0);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"-58"}));
}

TEST_F(KeyMapPlanning, ExactAlternativeListedLaterWinsOverInexactEarlierOne)
{
  // 0xE9 two ways: with Alt on button 30 (listed first), plain on button 31.
  m_map.addKeyEntry(item(0xE9, 0, 30, KeyModifierAlt, KeyModifierAlt));
  m_map.addKeyEntry(item(0xE9, 0, 31, 0, KeyModifierShift));
  EXPECT_EQ(plan(0xE9, 0), 31);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"+31"}));
}

TEST_F(KeyMapPlanning, BetweenEquallyInexactAlternativesTheEarlierWins)
{
  m_map.addKeyEntry(item(0xF1, 0, 33, KeyModifierAlt, KeyModifierAlt));
  m_map.addKeyEntry(item(0xF1, 0, 34, KeyModifierShift, KeyModifierShift));
  EXPECT_EQ(plan(0xF1, 0), 33);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"+59", "+33", "-59"}));
}

TEST_F(KeyMapPlanning, FailedPlansLeaveNoStepsAndNoStateChange)
{
  holdShift();
  const KeyMap::ModifierToKeys before = m_active;

  // 0xFC needs Meta, which no key of the map generates; Super has a key.
  m_map.addKeyEntry(item(0xFC, 0, 35, KeyModifierMeta, KeyModifierMeta));
  m_map.addKeyEntry(item(kKeySuper_L, 0, 55));
  m_map.finish();
  struct Case
  {
    KeyID key;
    KeyModifierMask wanted;
  } cases[] = {
      {0xFC, 0},                                              // character plan
      {0xFC, KeyModifierControl},                             // command plan
      {'q', 0},                                               // not on the keyboard
      {kKeySetModifiers, KeyModifierSuper | KeyModifierMeta}, // Super is planned first, then Meta fails
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(plan(c.key, c.wanted), -1);
    EXPECT_TRUE(m_keys.empty());
    EXPECT_EQ(m_state, KeyModifierShift);
    EXPECT_EQ(m_active.size(), before.size());
  }
}

TEST_F(KeyMapPlanning, RepeatStepsFollowTheOperatingSystem)
{
  struct Case
  {
    const char *productType;
    Texts steps;
  } cases[] = {
      {"macos", {"*+1"}},
      {"windows", {"*-1", "*+1"}},
      {"debian", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.productType);
    m_map.setProductType(c.productType);
    EXPECT_EQ(plan('a', 0, 0, "en", true), kButtonA);
    EXPECT_EQ(keystrokeTexts(m_keys), c.steps);
  }
}

TEST_F(KeyMapPlanning, DeadKeyItemIsClickedBeforeTheBaseLetter)
{
  const KeyID acuteE[] = {0x0301, 'e'};
  ASSERT_TRUE(m_map.addKeyCombinationEntry(0xE9, 0, acuteE, 2));
  EXPECT_EQ(plan(0xE9, 0), kButtonE);
  EXPECT_EQ(keystrokeTexts(m_keys), (Texts{"+40", "-40", "+15"}));
}

TEST(KeyMapBuilding, EffectiveGroupWrapsBothWays)
{
  KeyMap one;
  one.addKeyEntry(item('a', 0, 1));
  one.finish();
  EXPECT_EQ(one.getEffectiveGroup(0, 5), 0);

  KeyMap three;
  three.addKeyEntry(item('a', 2, 1));
  three.finish();
  ASSERT_EQ(three.getNumGroups(), 3);
  EXPECT_EQ(three.getEffectiveGroup(2, 2), 1);
  EXPECT_EQ(three.getEffectiveGroup(0, -1), 2);
  EXPECT_EQ(three.getEffectiveGroup(0, -7), 2);
}

TEST(KeyMapBuilding, EqualItemsCollapseAndRequiredIsCutToSensitive)
{
  KeyMap map;
  map.addKeyEntry(item('a', 0, 1, KeyModifierShift, 0));
  map.addKeyEntry(item('a', 0, 1, 0, 0));
  map.addKeyEntry(item('a', 0, 1, 0, 0, 7));
  map.finish();

  std::vector<KeyMap::KeyItem> seen;
  map.foreachKey([](KeyID, int32_t, KeyMap::KeyItem &item,
                    void *context) { static_cast<std::vector<KeyMap::KeyItem> *>(context)->push_back(item); },
                 &seen);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].m_required, 0u);
  EXPECT_EQ(seen[1].m_clientData, 7u);
}

TEST(KeyMapBuilding, EmptyMapFinishesWithNoGroupsAndPlansNothing)
{
  KeyMap map;
  map.finish();
  EXPECT_EQ(map.getNumGroups(), 0);
  EXPECT_EQ(map.keyForModifier(0, 0, 0), nullptr);

  KeyMap::Keystrokes keys;
  KeyMap::ModifierToKeys active;
  KeyModifierMask state = 0;
  EXPECT_EQ(map.mapKey(keys, 'a', 0, active, state, 0, false, ""), nullptr);
  EXPECT_TRUE(keys.empty());
}

TEST(KeyMapBuilding, CombinationIsRefusedWhenTheGroupAlreadyTypesTheKey)
{
  KeyMap map;
  fill(map);
  map.addKeyEntry(item(0xE9, 0, 44));
  map.finish();
  const KeyID acuteE[] = {0x0301, 'e'};
  EXPECT_FALSE(map.addKeyCombinationEntry(0xE9, 0, acuteE, 2));
  const KeyID missing[] = {0x0301, 'q'};
  EXPECT_FALSE(map.addKeyCombinationEntry(0xF3, 0, missing, 2));
  EXPECT_TRUE(map.addKeyCombinationEntry(0xE9, 1, acuteE, 2) == false); // e is not in group 1
}

TEST(KeyMapBuilding, AliasCopiesTheSourceItemOnlyWhereTheTargetIsMissing)
{
  KeyMap map;
  fill(map);
  map.addKeyEntry(item(0xA0, 0, 49));
  map.finish();
  map.addKeyAliasEntry(0x20, 0, 0, 0, 0xA0, 0, 0);
  const KeyMap::KeyItemList *space = map.findCompatibleKey(0x20, 0, 0, 0);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->back().m_button, 49);
  EXPECT_EQ(space->back().m_key, 0x20u);
}

TEST(KeyMapBuilding, SpacingAccentsTurnIntoTheirDeadKeys)
{
  const std::pair<KeyID, KeyID> cases[] = {{0x60, 0x300},
                                           {0x27, 0x301},
                                           {0xB4, 0x301},
                                           {0x22, 0x30B},
                                           {0x2DB, 0x328},
                                           {0x301, 0x301},
                                           {kKeyCompose, kKeyCompose},
                                           {'a', 0}};
  for (const auto &[key, dead] : cases) {
    EXPECT_EQ(KeyMap::getDeadKey(key), dead) << key;
  }
}

TEST(KeyMapHalfDuplex, ChangingTheModifierKeysWhileTheCaptureThreadAsksIsSafe)
{
  KeyMap map;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      map.isHalfDuplex(kKeyCapsLock, 0);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    map.clearHalfDuplexModifiers();
    map.addHalfDuplexModifier(kKeyCapsLock);
    map.addHalfDuplexModifier(kKeyNumLock);
  }
  stop = true;
  reader.join();
  EXPECT_TRUE(map.isHalfDuplex(kKeyCapsLock, 0));
  EXPECT_FALSE(map.isHalfDuplex(kKeyScrollLock, 0));
}

} // namespace
