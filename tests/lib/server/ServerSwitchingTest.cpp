// When the cursor passes from one computer to another, and where it enters.
#include "ServerHarness.h"

#include "computer/HotKeyInfo.h"
#include "server/OptionTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>

using brimlock::EventTypes;
using brimlock::server::Direction;
namespace opt = brimlock::server;

namespace {

using Calls = std::vector<std::string>;

class Switching : public ServerHarness
{
protected:
  // Own computer s with b linked on the given side, both ways.
  SimulatedClient *startWithNeighbour(Direction side)
  {
    declare("b");
    link("s", side, "b");
    startServer();
    return connect("b");
  }
};

// Entry coordinates on each side, with whole sides and with part intervals.
struct EntryCase
{
  const char *name;
  Direction side;
  // Source and destination interval, in fractions.
  float srcStart, srcEnd, dstStart, dstEnd;
  int32_t x, y;
  // Empty when no switch may happen.
  const char *entered;
};

class EntryCoordinates : public ServerHarness, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P(EntryCoordinates, EnterTheNeighbourAtTheProportionalPosition)
{
  const EntryCase &c = GetParam();
  declare("b");
  ASSERT_TRUE(m_config.connect("s", c.side, c.srcStart, c.srcEnd, "b", c.dstStart, c.dstEnd));
  startServer();
  SimulatedClient *b = connect("b");

  moveOnServer(c.x, c.y);

  if (*c.entered == '\0') {
    EXPECT_EQ(activeName(), "s");
    EXPECT_EQ(b->takeCalls(), Calls{});
  } else {
    EXPECT_EQ(activeName(), "b");
    const Calls calls = b->takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), c.entered);
  }
}

// b is 1280x800; s is 1920x1080 with a jump zone of 1.
// y = 540 on s: t = 540.5 / 1080, entry y = floor(t * 800) = 400.
// x = 960 on s: t = 960.5 / 1920, entry x = floor(t * 1280) = 640.
INSTANTIATE_TEST_SUITE_P(
    Sides, EntryCoordinates,
    ::testing::Values(EntryCase{"right", Direction::Right, 0, 1, 0, 1, 1919, 540, "enter 0,400"},
                      EntryCase{"left", Direction::Left, 0, 1, 0, 1, 0, 540, "enter 1279,400"},
                      EntryCase{"up", Direction::Up, 0, 1, 0, 1, 960, 0, "enter 640,799"},
                      EntryCase{"down", Direction::Down, 0, 1, 0, 1, 960, 1079, "enter 640,0"},
                      EntryCase{"topRow", Direction::Right, 0, 1, 0, 1, 1919, 0, "enter 0,0"},
                      EntryCase{"bottomRow", Direction::Right, 0, 1, 0, 1, 1919, 1079, "enter 0,799"},
                      // Upper half of s to the lower half of b: t = 270.5 / 1080 is 0.5009 of the
                      // interval, 0.75046 on b: y = 600.
                      EntryCase{"partialInside", Direction::Right, 0, 0.5f, 0.5f, 1, 1919, 270,
                                "enter 0,600"},
                      EntryCase{"partialOutside", Direction::Right, 0, 0.5f, 0.5f, 1, 1919, 810, ""},
                      EntryCase{"notAtTheEdge", Direction::Right, 0, 1, 0, 1, 1917, 540, ""}),
    [](const ::testing::TestParamInfo<EntryCase> &info) { return std::string(info.param.name); });

TEST_F(Switching, ComingBackKeepsTheEntryOutOfALinkedJumpZone)
{
  SimulatedClient *b = startWithNeighbour(Direction::Right);
  moveOnServer(1919, 540);
  ASSERT_EQ(activeName(), "b");
  m_platform->takeCalls();
  b->takeCalls();

  moveOnClient(-1, 0);

  EXPECT_EQ(activeName(), "s");
  EXPECT_EQ(b->takeCalls(), (Calls{"leave"}));
  EXPECT_EQ(m_platform->takeCalls(), (Calls{"warp 1918,540", "enter"}))
      << "s has a neighbour on its right, so the entry keeps out of that jump zone";
}

TEST_F(Switching, ALargeMotionBackEntersTheOwnDisplayAtItsEdge)
{
  startWithNeighbour(Direction::Right);
  moveOnServer(1919, 540);
  ASSERT_EQ(activeName(), "b");
  m_platform->takeCalls();

  moveOnClient(-3000, 0);

  EXPECT_EQ(activeName(), "s");
  EXPECT_EQ(m_platform->takeCalls(), (Calls{"warp 0,540", "enter"}))
      << "1920 - 3000 lies beyond the own display's left edge, which has no neighbour";
}

TEST_F(Switching, ComingBackToASideWithoutNeighbourUsesTheEdge)
{
  declare("b");
  link("b", Direction::Left, "s", true);
  ASSERT_TRUE(m_config.connect("s", Direction::Up, 0, 1, "b", 0, 1));
  startServer();
  connect("b");
  moveOnServer(960, 0);
  ASSERT_EQ(activeName(), "b");
  m_platform->takeCalls();
  // From the entry (640, 799) to the left edge of b and one pixel beyond.
  moveOnClient(-640, 0);
  moveOnClient(-1, 0);

  EXPECT_EQ(activeName(), "s");
  const Calls calls = m_platform->takeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().substr(0, 10), "warp 1919,");
}

TEST_F(Switching, AnUnconnectedComputerInTheMiddleIsPassedOver)
{
  declare("m");
  declare("c");
  link("s", Direction::Right, "m");
  link("m", Direction::Right, "c");
  startServer();
  SimulatedClient *c = connect("c");

  moveOnServer(1919, 540);

  EXPECT_EQ(activeName(), "c");
  EXPECT_EQ(c->takeCalls().front(), "enter 0,400");
}

TEST_F(Switching, ACycleOfUnconnectedComputersEndsTheSearch)
{
  declare("m");
  declare("n");
  link("s", Direction::Right, "m", true);
  link("m", Direction::Right, "n", true);
  link("n", Direction::Right, "m", true);
  startServer();

  EXPECT_FALSE(m_server->onMouseMovePrimary(1919, 540));
  EXPECT_EQ(activeName(), "s");
}

TEST_F(Switching, AFastMotionSkipsANarrowComputer)
{
  declare("b");
  declare("c");
  declare("d");
  link("s", Direction::Right, "b");
  link("b", Direction::Right, "c");
  link("c", Direction::Right, "d");
  startServer();
  connect("b");
  connect("c", 100, 800);
  SimulatedClient *d = connect("d");
  moveOnServer(1919, 540);
  ASSERT_EQ(activeName(), "b");
  moveOnClient(1279, 0);

  moveOnClient(200, 0);

  EXPECT_EQ(activeName(), "d");
  EXPECT_EQ(d->takeCalls().front(), "enter 99,400") << "1479 - 1280 (b) - 100 (c)";
}

TEST_F(Switching, AnOvershootBeyondTheLastComputerEntersItAtItsFarEdge)
{
  declare("b");
  declare("c");
  link("s", Direction::Right, "b");
  link("b", Direction::Right, "c");
  startServer();
  connect("b");
  SimulatedClient *c = connect("c", 100, 800);
  moveOnServer(1919, 540);
  moveOnClient(1279, 0);

  moveOnClient(200, 0);

  EXPECT_EQ(activeName(), "c");
  EXPECT_EQ(c->takeCalls().front(), "enter 99,400") << "1479 - 1280 (b) is beyond c's 100 pixels";
}

TEST_F(Switching, AnOvershootWalkAroundACycleOfConnectedComputersEnds)
{
  declare("b");
  declare("c");
  link("s", Direction::Right, "b");
  link("b", Direction::Right, "c", true);
  link("c", Direction::Right, "b", true);
  startServer();
  connect("b");
  connect("c", 100, 800);
  moveOnServer(1919, 540);
  moveOnClient(1279, 0);

  moveOnClient(100000, 0);

  EXPECT_NE(activeName(), "s");
}

// Double tap: a push, two motions back inwards, a second push in time.
class DoubleTap : public Switching
{
protected:
  SimulatedClient *start()
  {
    option(opt::kOptionComputerSwitchTwoTap, 250);
    SimulatedClient *b = startWithNeighbour(Direction::Right);
    moveOnServer(1900, 540);
    return b;
  }
};

TEST_F(DoubleTap, ASecondPushAfterMovingBackSwitches)
{
  start();
  moveOnServer(1919, 540);
  EXPECT_EQ(activeName(), "s") << "the first tap only waits";
  moveOnServer(1910, 540);
  moveOnServer(1900, 540);
  m_now += 0.2;
  moveOnServer(1919, 540);
  EXPECT_EQ(activeName(), "b");
}

TEST_F(DoubleTap, MovingBackOnceDoesNotArm)
{
  start();
  moveOnServer(1919, 540);
  moveOnServer(1900, 540);
  moveOnServer(1919, 540);
  EXPECT_EQ(activeName(), "s");
}

TEST_F(DoubleTap, MovingBackInsideTheZoneDoesNotArm)
{
  start();
  moveOnServer(1919, 540);
  moveOnServer(1918, 540);
  moveOnServer(1917, 540);
  moveOnServer(1919, 540);
  EXPECT_EQ(activeName(), "s") << "1917 is within 3 pixels of the right edge";
}

TEST_F(DoubleTap, ASecondPushTooLateStartsAgain)
{
  start();
  moveOnServer(1919, 540);
  moveOnServer(1910, 540);
  moveOnServer(1900, 540);
  m_now += 0.3;
  moveOnServer(1919, 540);
  EXPECT_EQ(activeName(), "s");
  moveOnServer(1910, 540);
  moveOnServer(1900, 540);
  moveOnServer(1919, 540);
  EXPECT_EQ(activeName(), "b") << "the late push was a new first tap";
}

class SwitchDelay : public Switching
{
protected:
  void SetUp() override
  {
    Switching::SetUp();
    option(opt::kOptionComputerSwitchDelay, 500);
  }
};

TEST_F(SwitchDelay, TheSwitchHappensAtExpiryAtTheFirstPushedPosition)
{
  SimulatedClient *b = startWithNeighbour(Direction::Right);
  moveOnServer(1919, 540);
  EventQueueTimer *timer = m_events.findTimer(0.5);
  ASSERT_NE(timer, nullptr);
  moveOnServer(1919, 600);
  EXPECT_EQ(m_events.findTimer(0.5), timer) << "further pushes keep the timer";
  EXPECT_EQ(activeName(), "s");

  m_events.fire(timer);

  EXPECT_EQ(activeName(), "b");
  EXPECT_EQ(b->takeCalls().front(), "enter 0,400");
}

TEST_F(SwitchDelay, LeavingTheZoneBeforeExpiryCancels)
{
  startWithNeighbour(Direction::Right);
  moveOnServer(1919, 540);
  ASSERT_EQ(m_events.timerCount(), 1u);
  moveOnServer(1000, 540);
  EXPECT_EQ(m_events.timerCount(), 0u);
  EXPECT_EQ(activeName(), "s");
}

TEST_F(SwitchDelay, TheDelayedSwitchEntersTheComputerOfTheLastStartedWait)
{
  declare("b");
  declare("c");
  ASSERT_TRUE(m_config.connect("s", Direction::Right, 0, 0.5f, "b", 0, 1));
  ASSERT_TRUE(m_config.connect("s", Direction::Right, 0.5f, 1, "c", 0, 1));
  startServer();
  SimulatedClient *b = connect("b");
  SimulatedClient *c = connect("c");
  moveOnServer(1919, 270);
  moveOnServer(1000, 270);
  moveOnServer(1919, 810);
  EventQueueTimer *timer = m_events.findTimer(0.5);
  ASSERT_NE(timer, nullptr);

  m_events.fire(timer);

  EXPECT_EQ(activeName(), "c");
  EXPECT_EQ(b->takeCalls(), Calls{});
  EXPECT_EQ(c->takeCalls().front(), "enter 0,400") << "t = 810.5 / 1080 is 0.501 of the lower half";
}

TEST_F(SwitchDelay, ALockDuringTheWaitHoldsTheCursor)
{
  startWithNeighbour(Direction::Right);
  moveOnServer(1919, 540);
  m_platform->m_buttonDown = 1;
  m_events.fire(m_events.findTimer(0.5));
  EXPECT_EQ(activeName(), "s");
}

struct CornerCase
{
  const char *name;
  Direction side;
  int32_t x, y;
  bool withSize;
  bool held;
};

class Corners : public ServerHarness, public ::testing::WithParamInterface<CornerCase>
{
};

TEST_P(Corners, ALockedCornerHoldsTheCursor)
{
  const CornerCase &c = GetParam();
  // The own computer's corners, as its settings give them.
  setComputerValue(Settings::Computer::SwitchCornerTopLeft, "s", true);
  setComputerValue(Settings::Computer::SwitchCornerSize, "s", c.withSize ? 20 : 0);
  m_config = brimlock::server::Config(&m_events);
  m_config.addComputer("s");
  declare("b");
  link("s", c.side, "b");
  startServer();
  connect("b");

  moveOnServer(c.x, c.y);

  EXPECT_EQ(activeName(), c.held ? "s" : "b");
}

INSTANTIATE_TEST_SUITE_P(
    TopLeft, Corners,
    ::testing::Values(CornerCase{"upNearCorner", Direction::Up, 5, 0, true, true},
                      CornerCase{"upBeyondCorner", Direction::Up, 25, 0, true, false},
                      CornerCase{"leftNearCorner", Direction::Left, 0, 10, true, true},
                      CornerCase{"leftBeyondCorner", Direction::Left, 0, 30, true, false},
                      CornerCase{"noCornerSize", Direction::Up, 5, 0, false, false}),
    [](const ::testing::TestParamInfo<CornerCase> &info) { return std::string(info.param.name); });

TEST_F(Switching, AHeldButtonLocksWithoutTheScrollLockHint)
{
  startWithNeighbour(Direction::Right);
  m_platform->m_buttonDown = 1;
  moveOnServer(1919, 540);
  EXPECT_EQ(activeName(), "s");
  m_platform->m_buttonDown = 0;
  moveOnServer(1919, 541);
  EXPECT_EQ(activeName(), "b");
}

TEST_F(Switching, ScrollLockAtStartLocksAndClearsTheJumpZones)
{
  m_platform->m_toggleMask = KeyModifierScrollLock;
  startWithNeighbour(Direction::Right);
  EXPECT_TRUE(m_server->isLockedToComputerState());
  EXPECT_EQ(m_platform->m_activeSides, 0u) << "no edge may act as a jump zone while locked";

  moveOnServer(1919, 540);
  EXPECT_EQ(activeName(), "s");
}

TEST_F(Switching, DefaultLockOptionLocksWithoutScrollLock)
{
  option(opt::kOptionDefaultLockToComputerState, 1);
  startWithNeighbour(Direction::Right);
  EXPECT_TRUE(m_server->isLockedToComputerState());
  EXPECT_EQ(m_platform->m_activeSides, 0u);
}

TEST_F(Switching, DisabledLockIgnoresScrollLockAndHeldButtons)
{
  option(opt::kOptionDisableLockToComputer, 1);
  m_platform->m_toggleMask = KeyModifierScrollLock;
  startWithNeighbour(Direction::Right);
  EXPECT_FALSE(m_server->isLockedToComputerState());
  EXPECT_EQ(m_platform->m_activeSides, 0x04u);
  m_platform->m_buttonDown = 1;
  moveOnServer(1919, 540);
  EXPECT_EQ(activeName(), "b");
}

TEST_F(Switching, TheScrollLockKeyTogglesTheLockThroughTheDefaultRule)
{
  startWithNeighbour(Direction::Right);
  // The rule's hot key is the only one registered: id 1.
  m_events.addEvent(Event(EventTypes::PrimaryHotKeyDown, m_platform, HotKeyInfo::alloc(1)));
  m_events.addEvent(Event(EventTypes::PrimaryHotKeyUp, m_platform, HotKeyInfo::alloc(1)));
  m_events.dispatchAll();

  EXPECT_TRUE(m_server->isLockedToComputerState());
  EXPECT_EQ(m_platform->m_activeSides, 0u);
  moveOnServer(1919, 540);
  EXPECT_EQ(activeName(), "s");
}

TEST_F(Switching, WhileLockedWithRelativeMovesOnlyRelativeMotionIsSent)
{
  option(opt::kOptionRelativeMouseMoves, 1);
  SimulatedClient *b = startWithNeighbour(Direction::Right);
  moveOnServer(1919, 540);
  ASSERT_EQ(activeName(), "b");
  b->takeCalls();
  action(EventTypes::ServerLockCursorToComputer,
         new Server::LockCursorToComputerInfo(brimlock::server::ToggleMode::On));

  moveOnClient(5, -3);
  moveOnClient(-2000, 0);

  EXPECT_EQ(activeName(), "b");
  EXPECT_EQ(b->takeCalls(), (Calls{"relative 5,-3", "relative -2000,0"}));

  action(EventTypes::ServerLockCursorToComputer,
         new Server::LockCursorToComputerInfo(brimlock::server::ToggleMode::Off));
  EXPECT_EQ(b->takeCalls(), (Calls{"move 640,400"})) << "unlocking centres the client's cursor";
}

TEST_F(Switching, WhileLockedWithoutRelativeMovesTheCursorIsClamped)
{
  SimulatedClient *b = startWithNeighbour(Direction::Right);
  moveOnServer(1919, 540);
  b->takeCalls();
  action(EventTypes::ServerLockCursorToComputer,
         new Server::LockCursorToComputerInfo(brimlock::server::ToggleMode::On));

  moveOnClient(-5, 0);

  EXPECT_EQ(activeName(), "b");
  EXPECT_EQ(b->takeCalls(), Calls{}) << "already at the left edge: clamped, not moved";
}

TEST_F(Switching, AComputerThatCannotBeLeftKeepsTheCursorInItsOwnCoordinates)
{
  SimulatedClient *b = startWithNeighbour(Direction::Right);
  moveOnServer(1919, 540);
  b->takeCalls();
  b->m_canLeave = false;

  moveOnClient(-1, 0);
  EXPECT_EQ(activeName(), "b");
  int32_t x = -1;
  int32_t y = -1;
  m_server->getCursorPos(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 400);

  moveOnClient(10, 0);
  EXPECT_EQ(b->takeCalls(), (Calls{"leave", "move 10,400"}));
}

TEST_F(Switching, TheOwnComputerThatCannotBeLeftStaysActive)
{
  SimulatedClient *b = startWithNeighbour(Direction::Right);
  m_platform->m_canLeave = false;
  EXPECT_FALSE(m_server->onMouseMovePrimary(1919, 540));
  EXPECT_EQ(activeName(), "s");
  EXPECT_EQ(b->takeCalls(), Calls{});
  EXPECT_EQ(m_server->getSeqNum(), 0u);
}

TEST_F(Switching, EachSwitchRaisesTheSequenceNumberAndPassesTheToggleMask)
{
  SimulatedClient *b = startWithNeighbour(Direction::Right);
  m_platform->m_toggleMask = 0x1000;
  moveOnServer(1919, 540);
  EXPECT_EQ(b->m_lastSeqNum, 1u);
  EXPECT_EQ(b->m_lastToggleMask, 0x1000u);
  moveOnClient(-1, 0);
  EXPECT_EQ(m_server->getSeqNum(), 2u);
  EXPECT_EQ(m_platform->m_sequenceNumber, 2u);
}

TEST_F(Switching, ScreenSaverReturnsToTheOwnComputerAndBack)
{
  SimulatedClient *b = startWithNeighbour(Direction::Right);
  moveOnServer(1919, 540);
  moveOnClient(100, 100);
  b->takeCalls();
  m_platform->takeCalls();

  m_events.addEvent(Event(EventTypes::PrimaryScreensaverActivated, m_platform));
  m_events.dispatchAll();
  EXPECT_EQ(activeName(), "s");
  EXPECT_EQ(m_platform->takeCalls(), (Calls{"enter"})) << "entered without moving the cursor";
  EXPECT_EQ(b->takeCalls(), (Calls{"leave", "screensaver on"}));

  b->m_width = 50;
  m_events.addEvent(Event(EventTypes::PrimaryScreensaverDeactivated, m_platform));
  m_events.dispatchAll();
  EXPECT_EQ(activeName(), "b");
  const Calls calls = b->takeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "enter 49,500") << "the saved position, clamped into the smaller display";
  EXPECT_EQ(calls.back(), "screensaver off");
}

TEST_F(Switching, MouseAdjustmentScalesClientMotion)
{
  SimulatedClient *b = startWithNeighbour(Direction::Right);
  moveOnServer(1919, 540);
  b->takeCalls();
  ::setenv("BRIMLOCK_MOUSE_ADJUSTMENT", "1.5", 1);
  moveOnClient(3, -3);
  ::setenv("BRIMLOCK_MOUSE_ADJUSTMENT", "fast", 1);
  moveOnClient(3, 3);
  ::unsetenv("BRIMLOCK_MOUSE_ADJUSTMENT");
  EXPECT_EQ(b->takeCalls(), (Calls{"move 5,395", "move 8,398"}));
}

} // namespace
