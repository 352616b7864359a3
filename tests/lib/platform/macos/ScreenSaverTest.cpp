#include "platform/macos/OSXScreenSaver.h"

#include "standin/SimulatorReset.h"
#include "support/ArchTestEnvironment.h"
#include "support/RecordingEventQueue.h"

#include <gtest/gtest.h>

namespace {

using brimlock::EventTypes;
using brimlock::standin::SimulatedComputer;
namespace sys = brimlock::macos::sys;

class ScreenSaverTest : public ::testing::Test
{
protected:
  std::vector<EventTypes> posted() const
  {
    std::vector<EventTypes> types;
    for (const Event &event : m_events.m_events) {
      EXPECT_EQ(event.getTarget(), &m_target);
      types.push_back(event.getType());
    }
    return types;
  }

  SimulatedComputer &m_mac = SimulatedComputer::instance();
  RecordingEventQueue m_events;
  int m_target = 0;
};

TEST_F(ScreenSaverTest, StartAndStopOfTheEngineAreReported)
{
  OSXScreenSaver saver(&m_events, &m_target);
  ASSERT_TRUE(m_mac.idleStartsScreenSaver());
  m_mac.dispatchApplicationEvents();
  EXPECT_TRUE(saver.isActive());
  saver.deactivate();
  m_mac.dispatchApplicationEvents();
  EXPECT_FALSE(saver.isActive());
  EXPECT_EQ(posted(), (std::vector<EventTypes>{EventTypes::PrimaryScreensaverActivated,
                                               EventTypes::PrimaryScreensaverDeactivated}));
}

TEST_F(ScreenSaverTest, NothingIsReportedWhileDisabled)
{
  OSXScreenSaver saver(&m_events, &m_target);
  saver.disable();
  EXPECT_FALSE(m_mac.screenSaverCanRun());
  saver.activate();
  m_mac.dispatchApplicationEvents();
  EXPECT_TRUE(saver.isActive());
  saver.deactivate();
  m_mac.dispatchApplicationEvents();
  EXPECT_TRUE(posted().empty());
}

TEST_F(ScreenSaverTest, DeactivateWhileDisabledKeepsTheScreenSaverForbidden)
{
  OSXScreenSaver saver(&m_events, &m_target);
  saver.disable();
  saver.activate();
  saver.deactivate();
  EXPECT_FALSE(m_mac.screenSaverCanRun());
  EXPECT_FALSE(m_mac.idleStartsScreenSaver());
  saver.enable();
  EXPECT_TRUE(m_mac.screenSaverCanRun());
}

TEST_F(ScreenSaverTest, OtherProcessesAndEventsWithoutAProcessAreIgnored)
{
  OSXScreenSaver saver(&m_events, &m_target);
  const sys::ProcessSerialNumber editor = m_mac.launchProcess("TextEdit");
  m_mac.queueApplicationEvent(sys::kEventAppLaunched, std::nullopt);
  m_mac.queueApplicationEvent(sys::kEventAppTerminated, std::nullopt);
  m_mac.terminateProcess(editor);
  m_mac.dispatchApplicationEvents();
  EXPECT_TRUE(posted().empty());
}

TEST_F(ScreenSaverTest, AScreenSaverRunningAtConstructionIsRecognisedWhenItStops)
{
  m_mac.idleStartsScreenSaver();
  m_mac.dispatchApplicationEvents();
  OSXScreenSaver saver(&m_events, &m_target);
  EXPECT_TRUE(saver.isActive());
  saver.deactivate();
  m_mac.dispatchApplicationEvents();
  EXPECT_EQ(posted(), (std::vector<EventTypes>{EventTypes::PrimaryScreensaverDeactivated}));
}

TEST_F(ScreenSaverTest, DestructionRemovesTheHandlerAndReleasesThePool)
{
  {
    OSXScreenSaver saver(&m_events, &m_target);
    EXPECT_EQ(m_mac.openAutoreleasePools(), 1);
  }
  EXPECT_EQ(m_mac.openAutoreleasePools(), 0);
  m_mac.idleStartsScreenSaver();
  m_mac.dispatchApplicationEvents();
  EXPECT_TRUE(posted().empty());
}

} // namespace
