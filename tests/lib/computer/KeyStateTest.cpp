#include "LogCapture.h"
#include "RecordingKeyState.h"
#include "support/RecordingEventQueue.h"

#include <gtest/gtest.h>

using namespace smallkeyboard;
using Texts = std::vector<std::string>;

namespace {

class KeyStateTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_keyState.updateKeyMap();
    m_keyState.updateKeyState();
  }

  const KeyInfo &eventKey(size_t index) const
  {
    return *static_cast<const KeyInfo *>(m_events.m_events.at(index).getData());
  }

  RecordingEventQueue m_events;
  RecordingKeyState m_keyState{&m_events};
};

TEST_F(KeyStateTest, SenderButtonsShareASlotWhenTheirLowNineBitsAreEqual)
{
  m_keyState.fakeKeyDown('a', 0, 0x201, "en");
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"+1"}));

  // 0x001 is the same slot: the key is down, so this press is a repeat.
  m_keyState.fakeKeyDown('a', 0, 0x001, "en");
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"*+1"}));

  EXPECT_TRUE(m_keyState.fakeKeyUp(0x001));
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"-1"}));
  EXPECT_FALSE(m_keyState.fakeKeyUp(0x201));
  EXPECT_FALSE(m_keyState.isKeyDown(kButtonA));
}

TEST_F(KeyStateTest, PressOfAKeyAlreadyDownIsOneRepeatWithItsModifiers)
{
  m_keyState.fakeKeyDown('A', KeyModifierShift, 7, "en");
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"+57", "+1", "-57"}));
  m_keyState.fakeKeyDown('A', KeyModifierShift, 7, "en");
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"+57", "*+1", "-57"}));
  EXPECT_TRUE(m_keyState.isKeyDown(kButtonA));
  EXPECT_FALSE(m_keyState.isKeyDown(kButtonShift));
}

TEST_F(KeyStateTest, ReleaseOrRepeatOfASenderButtonThatNeverWentDownIsRefused)
{
  EXPECT_FALSE(m_keyState.fakeKeyUp(7));
  EXPECT_FALSE(m_keyState.fakeKeyRepeat('a', 0, 1, 7, "en"));
  EXPECT_TRUE(m_keyState.takeSteps().empty());
}

TEST_F(KeyStateTest, ComposedCharacterIsTypedThroughItsDeadKey)
{
  m_keyState.fakeKeyDown(0xE9, 0, 5, "en");
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"+40", "-40", "+15"}));
  EXPECT_TRUE(m_keyState.isKeyDown(kButtonE));
  EXPECT_FALSE(m_keyState.isKeyDown(kButtonAcute));

  EXPECT_TRUE(m_keyState.fakeKeyUp(5));
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"-15"}));
  EXPECT_FALSE(m_keyState.isKeyDown(kButtonE));
}

TEST_F(KeyStateTest, KeypadKeyIsTypedByItsPlainTwin)
{
  m_keyState.fakeKeyDown(0xEFB5, 0, 6, "en"); // KP_5
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"+23"}));
}

TEST_F(KeyStateTest, RepeatThatTypesOnAnotherButtonReleasesTheOldOneSoNoKeyStaysDown)
{
  m_keyState.fakeKeyDown('a', 0, 3, "en");
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"+1"}));

  // The sender repeats its key as c, which this keyboard types on button 9.
  EXPECT_TRUE(m_keyState.fakeKeyRepeat('c', 0, 2, 3, "en"));
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"-1", "*+9", "*+9"}));
  EXPECT_FALSE(m_keyState.isKeyDown(kButtonA));
  EXPECT_TRUE(m_keyState.isKeyDown(kButtonC));

  EXPECT_TRUE(m_keyState.fakeKeyUp(3));
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"-9"}));
  EXPECT_FALSE(m_keyState.isKeyDown(kButtonC));
}

TEST_F(KeyStateTest, LockKeysFromTheSenderAreIgnored)
{
  for (KeyID key : {kKeyCapsLock, kKeyNumLock, kKeyScrollLock}) {
    m_keyState.fakeKeyDown(key, 0, 6, "en");
  }
  EXPECT_TRUE(m_keyState.takeSteps().empty());
  EXPECT_FALSE(m_keyState.fakeKeyUp(6));
}

TEST_F(KeyStateTest, RepeatCountIsHonouredUpToABound)
{
  m_keyState.fakeKeyDown('a', 0, 3, "en");
  m_keyState.takeSteps();

  struct Case
  {
    int32_t count;
    size_t sent;
  } cases[] = {{0, 0}, {-4, 0}, {3, 3}, {65535, KeyState::kMaxRepeatCount}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_TRUE(m_keyState.fakeKeyRepeat('a', 0, c.count, 3, "en"));
    const Texts steps = m_keyState.takeSteps();
    EXPECT_EQ(steps.size(), c.sent);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "*+1"), static_cast<long>(c.sent));
  }
}

TEST_F(KeyStateTest, MediaKeyThatTheMapCannotTypeIsEmulated)
{
  m_keyState.fakeKeyDown(kKeyAudioMute, 0, 8, "en");
  m_keyState.fakeKeyDown(0xE0A6, 0, 9, "en"); // WWWBack: no emulation
  EXPECT_EQ(m_keyState.m_mediaKeys, (std::vector<KeyID>{kKeyAudioMute}));
  EXPECT_TRUE(m_keyState.takeSteps().empty());
}

TEST_F(KeyStateTest, AllKeysUpReleasesEveryInjectedKeyAndForgetsTheSenderButtons)
{
  m_keyState.fakeKeyDown('a', 0, 3, "en");
  m_keyState.fakeKeyDown('c', KeyModifierControl, 4, "en");
  m_keyState.takeSteps();

  m_keyState.fakeAllKeysUp();
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"-1", "-9"}));
  EXPECT_FALSE(m_keyState.isKeyDown(kButtonA));
  EXPECT_FALSE(m_keyState.isKeyDown(kButtonC));
  EXPECT_FALSE(m_keyState.fakeKeyUp(3));
  EXPECT_FALSE(m_keyState.fakeKeyUp(4));
}

TEST(KeyStateLanguageSync, GroupStepIsSkippedWhenLanguageSyncIsOff)
{
  for (bool sync : {true, false}) {
    SCOPED_TRACE(sync);
    RecordingEventQueue events;
    RecordingKeyState keyState(&events, sync);
    keyState.updateKeyMap();
    keyState.fakeKeyDown('x', 0, 2, "de");
    EXPECT_EQ(keyState.takeSteps(), sync ? (Texts{"g=1", "+8"}) : (Texts{"+8"}));
  }
}

TEST_F(KeyStateTest, UpdateKeyStateTakesTheSystemModifiersAndTheirKeys)
{
  m_keyState.m_systemModifiers = KeyModifierShift;
  m_keyState.m_systemPressed = {kButtonShift};
  m_keyState.updateKeyState();
  EXPECT_EQ(m_keyState.getActiveModifiers(), KeyModifierShift);
  EXPECT_TRUE(m_keyState.isKeyDown(kButtonShift));

  m_keyState.fakeKeyDown('a', 0, 3, "en");
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"-57", "+1", "+57"}));
  EXPECT_EQ(m_keyState.getActiveModifiers(), KeyModifierShift);
}

TEST_F(KeyStateTest, LocalKeysOnTheServerBecomeKeyEvents)
{
  m_keyState.onKey(kButtonA, true, KeyModifierShift);
  EXPECT_TRUE(m_keyState.isKeyDown(kButtonA));
  EXPECT_EQ(m_keyState.getActiveModifiers(), KeyModifierShift);

  void *target = &m_keyState;
  m_keyState.sendKeyEvent(target, true, false, 'A', KeyModifierShift, 0, kButtonA);
  m_keyState.sendKeyEvent(target, true, true, 'A', KeyModifierShift, 4, kButtonA);
  m_keyState.sendKeyEvent(target, false, false, 'A', KeyModifierShift, 0, kButtonA);

  ASSERT_EQ(m_events.m_events.size(), 3u);
  EXPECT_EQ(m_events.m_events[0].getType(), brimlock::EventTypes::KeyStateKeyDown);
  EXPECT_EQ(m_events.m_events[1].getType(), brimlock::EventTypes::KeyStateKeyRepeat);
  EXPECT_EQ(m_events.m_events[2].getType(), brimlock::EventTypes::KeyStateKeyUp);
  EXPECT_EQ(m_events.m_events[0].getTarget(), target);
  EXPECT_EQ(eventKey(0).m_key, KeyID{'A'});
  EXPECT_EQ(eventKey(0).m_count, 1);
  EXPECT_EQ(eventKey(1).m_count, 4);
  EXPECT_EQ(eventKey(2).m_button, kButtonA);
  EXPECT_TRUE(eventKey(2).m_targets.empty());

  m_keyState.onKey(kButtonA, false, 0);
  EXPECT_FALSE(m_keyState.isKeyDown(kButtonA));
}

TEST_F(KeyStateTest, HalfDuplexCapsLockReportsWholePressesAndSurvivesAKeyMapRebuild)
{
  m_keyState.setHalfDuplexMask(KeyModifierCapsLock);
  m_keyState.updateKeyMap();

  m_keyState.sendKeyEvent(nullptr, true, false, kKeyCapsLock, KeyModifierCapsLock, 0, kButtonCapsLock);
  m_keyState.sendKeyEvent(nullptr, true, true, kKeyCapsLock, KeyModifierCapsLock, 3, kButtonCapsLock);
  m_keyState.sendKeyEvent(nullptr, false, false, kKeyCapsLock, 0, 0, kButtonCapsLock);

  ASSERT_EQ(m_events.m_events.size(), 4u);
  const brimlock::EventTypes expected[] = {
      brimlock::EventTypes::KeyStateKeyDown, brimlock::EventTypes::KeyStateKeyUp,
      brimlock::EventTypes::KeyStateKeyDown, brimlock::EventTypes::KeyStateKeyUp};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m_events.m_events[i].getType(), expected[i]);
    EXPECT_EQ(eventKey(i).m_count, 1);
  }

  m_keyState.setHalfDuplexMask(0);
  m_keyState.sendKeyEvent(nullptr, true, false, kKeyCapsLock, KeyModifierCapsLock, 0, kButtonCapsLock);
  EXPECT_EQ(m_events.m_events.size(), 5u);
}

TEST_F(KeyStateTest, InstalledMapKeepsTheLanguagesAndTheHalfDuplexKeys)
{
  brimlock::KeyMap existing;
  fill(existing);
  existing.finish();
  m_keyState.setHalfDuplexMask(KeyModifierNumLock);
  m_keyState.updateKeyMap(&existing);

  // "fr" still names group 1, and the keypad entries were added.
  m_keyState.fakeKeyDown('c', 0, 1, "fr");
  m_keyState.fakeKeyDown(0xEFB5, 0, 2, "en");
  EXPECT_EQ(m_keyState.takeSteps(), (Texts{"g=1", "+20", "+23"}));
  EXPECT_EQ(m_keyState.getButton('c', 1), kButtonC1);
  EXPECT_EQ(m_keyState.getButton('q', 0), 0);

  m_keyState.sendKeyEvent(nullptr, true, false, kKeyNumLock, 0, 0, 71);
  EXPECT_EQ(m_events.m_events.size(), 2u);
}

TEST(KeyStateLogging, VerboseLinesNeverNamePrintableKeysOrTheirButtons)
{
  LogCapture log;
  RecordingEventQueue events;
  RecordingKeyState keyState(&events);
  keyState.updateKeyMap();
  const qsizetype built = log.lines().size();

  keyState.fakeKeyDown('A', KeyModifierShift, 3, "en");
  keyState.fakeKeyRepeat('A', KeyModifierShift, 1, 3, "en");
  keyState.fakeKeyDown(0xE9, 0, 4, "en");
  keyState.fakeKeyDown('q', 0, 5, "en"); // not on this keyboard
  ASSERT_FALSE(keyState.takeSteps().empty());

  const QStringList typed = log.lines().mid(built);
  EXPECT_FALSE(typed.filter("mapKey <char>").isEmpty());
  EXPECT_FALSE(typed.filter("mapped to <char>").isEmpty());
  EXPECT_FALSE(typed.filter("key <char> is not on keyboard").isEmpty());
  // The keys in hexadecimal and decimal, and the buttons that type them.
  for (const char *secret :
       {"0041", "65", "00e9", "233", "0301", "0071", "113", "mapped to 0", "for key 0"}) {
    EXPECT_TRUE(typed.filter(secret).isEmpty()) << secret;
  }
}

} // namespace
