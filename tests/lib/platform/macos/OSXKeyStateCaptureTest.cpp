// Captured keyboard events becoming key ids on the server.

#include "KeyStateFixture.h"

#include "computer/KeyInfo.h"
#include "platform/macos/sys/QuartzEvents.h"

namespace {

using brimlock::standin::SimulatedComputer;
namespace sys = brimlock::macos::sys;

class CaptureTest : public KeyStateFixture
{
protected:
  KeyButton press(std::uint16_t virtualKey, std::uint64_t flags = 0)
  {
    return m_keyState.mapKeyFromEvent(m_ids, &m_mask,
                                      m_mac.makeKeyboardEvent(sys::kCGEventKeyDown, virtualKey, flags));
  }

  OSXKeyState::KeyIDs m_ids;
  KeyModifierMask m_mask = 0;
};

TEST_F(CaptureTest, AReleaseCarriesNoKeyId)
{
  for (std::uint16_t virtualKey : {0x00, 0x21, 0x7A}) {
    const KeyButton button = m_keyState.mapKeyFromEvent(
        m_ids, nullptr, m_mac.makeKeyboardEvent(sys::kCGEventKeyUp, virtualKey, sys::kCGEventFlagMaskShift));
    EXPECT_EQ(button, virtualKey + 1);
    EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{kKeyNone});
  }
}

TEST_F(CaptureTest, SpecialKeysDoNotDependOnTheLayout)
{
  m_mac.selectInputSource(SimulatedComputer::kRussian);
  EXPECT_EQ(press(0x7A), 0x7B);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{0xEFBE}); // F1
  EXPECT_EQ(press(0x37), 0x38);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{kKeyMeta_L});
}

TEST_F(CaptureTest, ACharacterWithoutControlOrCommandGetsAltGr)
{
  EXPECT_EQ(press(0x00), 1);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'a'});
  EXPECT_EQ(m_mask, KeyModifierAltGr);

  press(0x00, sys::kCGEventFlagMaskCommand);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'a'});
  EXPECT_EQ(m_mask, 0u);

  press(0x00, sys::kCGEventFlagMaskControl);
  EXPECT_EQ(m_mask, 0u);
}

TEST_F(CaptureTest, ShiftAndCapsLockTakePartInTheTranslation)
{
  press(0x00, sys::kCGEventFlagMaskShift);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'A'});
  press(0x00, sys::kCGEventFlagMaskAlphaShift);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'A'});
  press(0x12, sys::kCGEventFlagMaskAlphaShift);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'1'});
}

TEST_F(CaptureTest, OptionEIsReportedAsEWithAltAndAltGr)
{
  m_keyState.handleModifierKeys(&m_events, 0, KeyModifierAlt);
  press(0x0E, sys::kCGEventFlagMaskAlternate);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'e'});
  EXPECT_EQ(m_mask, KeyModifierAlt | KeyModifierAltGr);
}

TEST_F(CaptureTest, FrenchCircumflexThenAVowelGivesTheComposedLetter)
{
  m_mac.selectInputSource(SimulatedComputer::kFrench);
  EXPECT_EQ(press(0x21), 0);
  EXPECT_TRUE(m_ids.empty());
  EXPECT_EQ(press(0x0E), 0x0F);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{0xEA}); // ê
  // The dead key is spent.
  press(0x0E);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'e'});
}

TEST_F(CaptureTest, ADeadKeyBeforeALetterItCannotMarkGivesBoth)
{
  m_mac.selectInputSource(SimulatedComputer::kFrench);
  press(0x21);
  press(0x2D); // n
  EXPECT_EQ(m_ids, (OSXKeyState::KeyIDs{'^', 'n'}));
}

TEST_F(CaptureTest, ASpecialKeyCancelsAPendingDeadKey)
{
  m_mac.selectInputSource(SimulatedComputer::kFrench);
  press(0x21);
  press(0x7B); // Left
  press(0x0E);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'e'});
}

TEST_F(CaptureTest, OnlyAutoRepeatsAreTranslatedBesidesPresses)
{
  const sys::EventRef repeat = m_mac.makeKeyboardEvent(sys::kCGEventFlagsChanged, 0x00, 0, true);
  EXPECT_EQ(m_keyState.mapKeyFromEvent(m_ids, nullptr, repeat), 1);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'a'});
  const sys::EventRef other = m_mac.makeKeyboardEvent(sys::kCGEventFlagsChanged, 0x00, 0, false);
  EXPECT_EQ(m_keyState.mapKeyFromEvent(m_ids, nullptr, other), 0);
}

TEST_F(CaptureTest, TheCurrentLayoutTranslates)
{
  m_mac.selectInputSource(SimulatedComputer::kGerman);
  press(0x10);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'z'});
  m_mac.selectInputSource(SimulatedComputer::kRussian);
  press(0x00);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{0x0444});
}

TEST_F(CaptureTest, AnInputMethodWithoutLayoutDataTranslatesWithTheLayoutBehindIt)
{
  m_mac.setInputSourceEnabled(SimulatedComputer::kJapaneseInputMethod, true);
  m_mac.selectInputSource(SimulatedComputer::kJapaneseInputMethod);
  press(0x00);
  EXPECT_EQ(m_ids, OSXKeyState::KeyIDs{'a'});
}

TEST_F(CaptureTest, PrintableKeysAreNeverLogged)
{
  m_mac.selectInputSource(SimulatedComputer::kFrench);
  press(0x21);
  press(0x0E);
  for (const QString &line : m_log.lines()) {
    EXPECT_FALSE(line.contains("0x0e") || line.contains("0x000e") || line.contains("0xea"))
        << line.toStdString();
  }
}

TEST_F(CaptureTest, CommandFlagChangeIsReportedAsSuperOnButton56)
{
  m_keyState.handleModifierKeys(&m_events, 0, KeyModifierSuper);
  m_keyState.handleModifierKeys(&m_events, KeyModifierSuper, 0);
  ASSERT_EQ(m_events.m_events.size(), 2u);
  const auto *down = static_cast<const KeyInfo *>(m_events.m_events[0].getData());
  EXPECT_EQ(m_events.m_events[0].getType(), brimlock::EventTypes::KeyStateKeyDown);
  EXPECT_EQ(down->m_key, kKeySuper_L);
  EXPECT_EQ(down->m_button, 56);
  EXPECT_EQ(down->m_mask, KeyModifierSuper);
  EXPECT_EQ(m_events.m_events[1].getType(), brimlock::EventTypes::KeyStateKeyUp);
}

TEST_F(CaptureTest, EachChangedFlagIsReportedByItsLeftKey)
{
  m_keyState.handleModifierKeys(&m_events, KeyModifierShift,
                                KeyModifierControl | KeyModifierCapsLock | KeyModifierNumLock |
                                    KeyModifierMeta);
  std::vector<std::pair<KeyID, KeyButton>> keys;
  for (const Event &event : m_events.m_events) {
    const auto *info = static_cast<const KeyInfo *>(event.getData());
    keys.emplace_back(info->m_key, info->m_button);
  }
  EXPECT_EQ(keys, (std::vector<std::pair<KeyID, KeyButton>>{
                      {kKeyShift_L, 57}, {kKeyControl_L, 60}, {kKeyCapsLock, 58}, {kKeyNumLock, 72}}));
}

TEST_F(CaptureTest, QuartzFlagsMapToModifiers)
{
  EXPECT_EQ(m_keyState.mapModifiersFromOSX(0x3F0000), KeyModifierShift | KeyModifierControl | KeyModifierAlt |
                                                          KeyModifierSuper | KeyModifierCapsLock |
                                                          KeyModifierNumLock);
  EXPECT_EQ(m_keyState.mapModifiersFromOSX(0x80000 | 0x40), KeyModifierAlt);
  EXPECT_EQ(m_keyState.mapModifiersToCarbon(0x3F0000), 0x11F00u);
  EXPECT_EQ(m_keyState.mapModifiersToCarbon(0x100000), 0x100u);
}

} // namespace
