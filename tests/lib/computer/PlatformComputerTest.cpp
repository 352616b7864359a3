#include "ComputerSettings.h"
#include "RecordingPlatformComputer.h"
#include "support/RecordingEventQueue.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PlatformComputer, SidesMaskToString)
{
  struct Case
  {
    uint32_t sides;
    const char *text;
  } cases[] = {{0x1E, "LRTB"}, {0x12, "LB"}, {0x01, ""}, {0, ""}, {0xFFFFFFFF, "LRTB"}};
  for (const Case &c : cases) {
    EXPECT_EQ(PlatformComputer::sidesMaskToString(c.sides), c.text);
  }
}

using PlatformComputerTest = ComputerSettings;

TEST_F(PlatformComputerTest, KeyStateRefreshThroughTheBackEndAlsoRefreshesTheMouseButtons)
{
  RecordingEventQueue events;
  RecordingPlatformComputer computer(&events, false);
  computer.m_keyState.m_systemModifiers = KeyModifierShift;

  computer.getKeyState()->updateKeyState();
  EXPECT_TRUE(computer.takeCalls().empty());

  IKeyState &keyState = computer;
  keyState.updateKeyState();
  EXPECT_EQ(computer.takeCalls(), (std::vector<std::string>{"updateKeyState", "updateButtons"}));
  EXPECT_EQ(keyState.getActiveModifiers(), KeyModifierShift);
}

TEST_F(PlatformComputerTest, MediaKeysAreNotForwardedByThePlatformComputer)
{
  RecordingEventQueue events;
  RecordingPlatformComputer computer(&events, false);
  IPlatformComputer &platform = computer;
  EXPECT_FALSE(platform.fakeMediaKey(kKeyAudioMute));
  EXPECT_TRUE(computer.m_keyState.m_mediaKeys.empty());
}

TEST_F(PlatformComputerTest, WheelSettingsAreReadOnceAndHeldWithinTheirBounds)
{
  struct Case
  {
    QVariant stored;
    double loaded;
  } cases[] = {
      {QVariant(), 1.0},
      {0.05, 0.1},
      {25.0, 10.0},
      {10.0, 10.0},
      {0.1, 0.1},
      {QString("abc"), 0.1},
      {QString("nan"), 0.1},
      {std::numeric_limits<double>::infinity(), 10.0},
  };
  RecordingEventQueue events;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    Settings::setValue(Settings::Client::YScrollScale, c.stored);
    Settings::setValue(Settings::Client::XScrollScale, c.stored);
    Settings::setValue(Settings::Client::InvertYScroll, true);
    RecordingPlatformComputer computer(&events, false);
    EXPECT_DOUBLE_EQ(computer.yScrollScale(), c.loaded);
    EXPECT_DOUBLE_EQ(computer.xScrollScale(), c.loaded);
    EXPECT_TRUE(computer.invertYScroll());
    EXPECT_FALSE(computer.invertXScroll());
  }
}

} // namespace
