// The server's own computer behind the client interface.
#include "support/SimulatedServerComputer.h"

#include "computer/Computer.h"
#include "server/PrimaryClient.h"
#include "support/ManualEventQueue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Calls = std::vector<std::string>;

class PrimaryClientTest : public ::testing::Test
{
protected:
  ManualEventQueue m_events;
  std::unique_ptr<SimulatedServerComputer> m_ownPlatform =
      std::make_unique<SimulatedServerComputer>(&m_events);
  SimulatedServerComputer *m_platform = m_ownPlatform.get();
  brimlock::Computer m_computer{std::move(m_ownPlatform), &m_events};
  PrimaryClient m_client{"s", &m_computer};
  Clipboard m_content;
};

TEST_F(PrimaryClientTest, OnlyADirtyClipboardIsWrittenAndOnlyOnce)
{
  m_client.setClipboard(0, &m_content);
  m_client.setClipboard(1, &m_content);
  EXPECT_EQ(m_platform->takeCalls(), Calls{});

  m_client.grabClipboard(0);
  m_client.setClipboard(0, &m_content);
  m_client.setClipboard(0, &m_content);
  EXPECT_EQ(m_platform->takeCalls(), (Calls{"setClipboard 0 grab", "setClipboard 0 data"}));

  m_client.grabClipboard(1);
  m_client.setClipboardDirty(1, false);
  m_client.setClipboard(1, &m_content);
  EXPECT_EQ(m_platform->takeCalls(), (Calls{"setClipboard 1 grab"}));
}

TEST_F(PrimaryClientTest, EnteringForTheScreenSaverLeavesTheCursor)
{
  m_client.enter(10, 20, 7, 0, true);
  EXPECT_EQ(m_platform->takeCalls(), (Calls{"enter"}));
  EXPECT_EQ(m_platform->m_sequenceNumber, 7u);
  m_computer.leave();
  m_platform->takeCalls();
  m_client.enter(10, 20, 8, 0, false);
  EXPECT_EQ(m_platform->takeCalls(), (Calls{"warp 10,20", "enter"}));
}

TEST_F(PrimaryClientTest, FakeInputPhasesNest)
{
  m_client.fakeInputBegin();
  m_client.fakeInputBegin();
  m_client.fakeInputEnd();
  m_client.fakeInputEnd();
  EXPECT_EQ(m_platform->takeCalls(), (Calls{"fakeInputBegin", "fakeInputEnd"}));
}

TEST_F(PrimaryClientTest, InputIsNotInjectedButMotionWarps)
{
  m_client.keyDown('a', 0, 1, "en");
  m_client.mouseDown(1);
  m_client.mouseWheel(0, 120);
  m_client.mouseMove(5, 6);
  EXPECT_EQ(m_platform->takeCalls(), (Calls{"warp 5,6"}));
}

TEST_F(PrimaryClientTest, TheToggleMaskIsReadFromTheSystem)
{
  m_platform->m_toggleMask = KeyModifierScrollLock;
  EXPECT_EQ(m_client.getToggleMask() & KeyModifierScrollLock, KeyModifierScrollLock);
  EXPECT_TRUE(m_client.isPrimary());
  EXPECT_EQ(m_client.getStream(), nullptr);
}

} // namespace
