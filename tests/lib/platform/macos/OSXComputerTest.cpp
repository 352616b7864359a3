#include "OSXComputerFixture.h"

#include "platform/macos/sys/QuartzMouseEvents.h"
#include "platform/macos/sys/SessionFacts.h"
#include "runtime/DisplayException.h"

#include <atomic>
#include <thread>

namespace {

namespace sys = brimlock::macos::sys;
using brimlock::standin::PostedEvent;
using Outcome = brimlock::standin::SimulatedComputer::InputOutcome;

class OSXComputerTest : public OSXComputerFixture
{
protected:
  std::size_t count(const std::vector<PostedRecord> &posted, Types type) const
  {
    return static_cast<std::size_t>(
        std::count_if(posted.begin(), posted.end(), [&](const PostedRecord &r) { return r.type == type; }));
  }

  std::vector<PostedEvent> postedOf(PostedEvent::Path path) const
  {
    std::vector<PostedEvent> out;
    for (const PostedEvent &event : brimlock::standin::SimulatedComputer::instance().posted()) {
      if (event.path == path) {
        out.push_back(event);
      }
    }
    return out;
  }
};

TEST_F(OSXComputerTest, EnableDisableEnableGivesAFreshTapAndNoCallbackAfterDisable)
{
  OSXComputer &computer = make(true);
  const auto press = [this] { return mac().makeMouseEvent(sys::kCGEventLeftMouseDown, 0, 0, 0); };
  computer.enable();
  EXPECT_EQ(mac().liveEventTaps(), 1u);
  mac().feedInput(press());
  EXPECT_EQ(count(takePosted(), Types::PrimaryButtonDown), 1u);

  computer.disable();
  EXPECT_EQ(mac().liveEventTaps(), 0u);
  EXPECT_EQ(mac().feedInput(press()), Outcome::Passed);
  EXPECT_TRUE(takePosted().empty());

  computer.enable();
  EXPECT_EQ(mac().liveEventTaps(), 1u);
  mac().feedInput(press());
  EXPECT_EQ(count(takePosted(), Types::PrimaryButtonDown), 1u);
}

TEST_F(OSXComputerTest, AFailedConstructionLeavesNothingRegistered)
{
  struct
  {
    const char *name;
    bool noDisplays;
    bool trusted;
    const char *message;
  } const cases[] = {
      {"no displays", true, true, "failed to initialize computer shape"},
      {"untrusted server", false, false,
       "assistive devices does not trust this process, allow it in system settings."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mac().setDisplayListFails(c.noDisplays);
    mac().setAccessibilityTrusted(c.trusted);
    try {
      OSXComputer computer(&m_events, true, false, {"en"});
      ADD_FAILURE() << "constructed";
    } catch (const DisplayInvalidException &error) {
      EXPECT_TRUE(c.noDisplays);
      EXPECT_STREQ(error.what(), c.message);
    } catch (const std::runtime_error &error) {
      EXPECT_FALSE(c.noDisplays);
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(mac().displayCallbackCount(), 0u);
    EXPECT_FALSE(mac().powerNotificationsRegistered());
    // A session switch reaches no handler of the failed object.
    mac().queueUserSessionEvent(sys::kEventSystemUserSessionActivated);
    mac().dispatchApplicationEvents();
  }
}

TEST_F(OSXComputerTest, AClientWithoutTrustIsBuiltAndTheTapFailsQuietly)
{
  mac().setAccessibilityTrusted(false);
  OSXComputer &computer = make(false);
  computer.enable();
  EXPECT_EQ(mac().liveEventTaps(), 0u);
  computer.disable();
}

TEST_F(OSXComputerTest, TheDestructorReturnsWhileThePowerThreadWaitsForTheQueue)
{
  EventQueue notLooped;
  const double start = Arch::time();
  {
    OSXComputer computer(&notLooped, true, false, {"en"});
  }
  EXPECT_LT(Arch::time() - start, 5.0);
  EXPECT_FALSE(mac().powerNotificationsRegistered());
}

TEST_F(OSXComputerTest, EnableOnAClientHidesTheCursorAndCentresThePointer)
{
  OSXComputer &computer = make(false);
  mac().setCursorPosition({10, 10});
  computer.enable();
  EXPECT_FALSE(mac().cursorVisible());
  const auto moves = postedOf(PostedEvent::Path::Quartz);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().type, sys::kCGEventMouseMoved);
  EXPECT_EQ(moves.back().x, 960);
  EXPECT_EQ(moves.back().y, 540);
  EXPECT_EQ(mac().feedInput(mac().makeMouseEvent(sys::kCGEventMouseMoved, 1, 1)), Outcome::Passed);
  computer.disable();
  EXPECT_TRUE(mac().cursorVisible());
}

TEST_F(OSXComputerTest, ClientEntryDeclaresUserActivityAndSetsTheFilters)
{
  OSXComputer &computer = make(false);
  computer.enter();
  EXPECT_EQ(mac().userActivityDeclarations(), std::vector<std::string>{"Tolvane client entry"});
  const auto filters = mac().localEventsFilters();
  EXPECT_EQ(filters.at(sys::kCGEventSuppressionStateSuppressionInterval), 7u);
  EXPECT_EQ(filters.at(sys::kCGEventSuppressionStateRemoteMouseDrag), 6u);
}

TEST_F(OSXComputerTest, ServerLeaveDissociatesTheMouseAndEnterAssociatesIt)
{
  OSXComputer &computer = make(true);
  computer.leave();
  EXPECT_FALSE(mac().mouseAssociated());
  EXPECT_FALSE(mac().cursorVisible());
  EXPECT_DOUBLE_EQ(mac().localEventsSuppressionInterval(), 0.0001);
  computer.enter();
  EXPECT_TRUE(mac().mouseAssociated());
  EXPECT_TRUE(mac().cursorVisible());
  EXPECT_DOUBLE_EQ(mac().localEventsSuppressionInterval(), 0.0);
}

// Injection.

TEST_F(OSXComputerTest, DoubleClicksCountWithinTheIntervalAndDistance)
{
  OSXComputer &computer = make(false);
  mac().setDoubleClickInterval(60.0);
  computer.fakeMouseMove(100, 100);
  computer.fakeMouseButton(kButtonLeft, true);
  computer.fakeMouseButton(kButtonLeft, false);
  computer.fakeMouseMove(101, 101); // sqrt(2) away
  computer.fakeMouseButton(kButtonLeft, true);
  computer.fakeMouseButton(kButtonLeft, false);
  computer.fakeMouseMove(102, 100); // 2 pixels from where the count was 1
  computer.fakeMouseButton(kButtonLeft, true);
  std::vector<std::int64_t> clicks;
  for (const PostedEvent &event : postedOf(PostedEvent::Path::Quartz)) {
    if (event.type == sys::kCGEventLeftMouseDown || event.type == sys::kCGEventLeftMouseUp) {
      clicks.push_back(event.clickState);
    }
  }
  EXPECT_EQ(clicks, (std::vector<std::int64_t>{1, 1, 2, 2, 1}));

  mac().setDoubleClickInterval(0.0);
  computer.fakeMouseButton(kButtonLeft, false);
  computer.fakeMouseButton(kButtonLeft, true);
  EXPECT_EQ(postedOf(PostedEvent::Path::Quartz).back().clickState, 1);
}

TEST_F(OSXComputerTest, TheDragTypeFollowsTheLowestHeldButton)
{
  OSXComputer &computer = make(false);
  computer.fakeMouseMove(200, 200);
  computer.fakeMouseButton(kButtonLeft, true);
  computer.fakeMouseMove(210, 200);
  EXPECT_EQ(postedOf(PostedEvent::Path::Quartz).back().type, sys::kCGEventLeftMouseDragged);
  computer.fakeMouseButton(kButtonLeft, false);
  computer.fakeMouseButton(kButtonMiddle, true);
  computer.fakeMouseButton(kButtonRight, true);
  computer.fakeMouseMove(220, 200);
  const PostedEvent drag = postedOf(PostedEvent::Path::Quartz).back();
  EXPECT_EQ(drag.type, sys::kCGEventRightMouseDragged);
  EXPECT_EQ(drag.button, 1);
  EXPECT_EQ(drag.deltaX, 10);
  EXPECT_DOUBLE_EQ(drag.doubleDeltaX, 10.0);
  computer.fakeMouseButton(kButtonRight, false);
  computer.fakeMouseMove(230, 200);
  EXPECT_EQ(postedOf(PostedEvent::Path::Quartz).back().type, sys::kCGEventOtherMouseDragged);
}

TEST_F(OSXComputerTest, MotionIsClampedToTheDisplayOfTheKnownCursor)
{
  OSXComputer &computer = make(false);
  computer.fakeMouseMove(1000, 500);
  computer.fakeMouseMove(5000, 2000);
  const PostedEvent move = postedOf(PostedEvent::Path::Quartz).back();
  EXPECT_EQ(move.x, 1919);
  EXPECT_EQ(move.y, 1079);
  int32_t x = 0;
  int32_t y = 0;
  computer.fakeMouseButton(kButtonLeft, true);
  EXPECT_EQ(postedOf(PostedEvent::Path::Quartz).back().x, 1919);
  computer.getCursorCenter(x, y);
  EXPECT_EQ(x, 960);
}

TEST_F(OSXComputerTest, ARelativeMoveMakesTheNextButtonReadTheCursor)
{
  OSXComputer &computer = make(false);
  mac().setCursorPosition({300, 300});
  computer.fakeMouseRelativeMove(5, -5);
  EXPECT_EQ(postedOf(PostedEvent::Path::Quartz).back().x, 305);
  mac().setCursorPosition({400, 410});
  computer.fakeMouseButton(kButtonLeft, true);
  const PostedEvent press = postedOf(PostedEvent::Path::Quartz).back();
  EXPECT_EQ(press.x, 400);
  EXPECT_EQ(press.y, 410);
}

TEST_F(OSXComputerTest, MouseEventNumbersAreWrittenFromVersion27)
{
  OSXComputer &computer = make(false);
  mac().setOperatingSystemMajorVersion(26);
  computer.fakeMouseButton(kButtonLeft, true);
  EXPECT_EQ(postedOf(PostedEvent::Path::Quartz).back().eventNumber, 0);
  mac().setOperatingSystemMajorVersion(27);
  mac().setEventCounter(sys::kCGEventLeftMouseDown, 40);
  mac().setEventCounter(sys::kCGEventRightMouseDown, 2);
  computer.fakeMouseButton(kButtonLeft, true);
  EXPECT_EQ(postedOf(PostedEvent::Path::Quartz).back().eventNumber, 43);
  computer.fakeMouseButton(kButtonLeft, false);
  EXPECT_EQ(postedOf(PostedEvent::Path::Quartz).back().eventNumber, 43);
}

struct WheelCase
{
  const char *name;
  std::vector<Coordinate> deltas;
  double scale;
  bool invert;
  std::vector<std::pair<std::int64_t, std::int64_t>> lines; // vertical, horizontal per posted event
};

TEST_F(OSXComputerTest, WheelCarriesTheRemainderPerAxis)
{
  const std::vector<WheelCase> cases = {
      {"two notches", {{0, 240}}, 1.0, false, {{2, 0}}},
      {"inverted", {{0, 240}}, 1.0, true, {{-2, 0}}},
      {"small deltas add up", {{0, 60}, {0, 60}, {0, 119}}, 1.0, false, {{1, 0}}},
      {"half scale", {{0, 120}, {0, 120}}, 0.5, false, {{1, 0}}},
      {"horizontal", {{-120, 0}}, 1.0, false, {{0, -1}}},
      {"bounded", {{0, 2000000000}}, 1.0, false, {{100, 0}}},
  };
  for (const WheelCase &c : cases) {
    SCOPED_TRACE(c.name);
    Settings::setValue(Settings::Client::YScrollScale, c.scale);
    Settings::setValue(Settings::Client::InvertYScroll, c.invert);
    mac().clearPosted();
    OSXComputer computer(&m_events, false, false, {"en"});
    mac().clearPosted();
    for (const Coordinate &delta : c.deltas) {
      computer.fakeMouseWheel(delta);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> lines;
    for (const PostedEvent &event : postedOf(PostedEvent::Path::Quartz)) {
      EXPECT_EQ(event.type, sys::kCGEventScrollWheel);
      lines.emplace_back(event.wheel1, event.wheel2);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(OSXComputerTest, AWarpFromTheCoreThreadIsDoneOnTheTapThread)
{
  OSXComputer &computer = make(true);
  computer.warpCursor(10, 20); // no tap: at once
  ASSERT_EQ(postedOf(PostedEvent::Path::Warp).size(), 1u);
  EXPECT_EQ(postedOf(PostedEvent::Path::Warp)[0].thread, std::this_thread::get_id());
  computer.enable();
  computer.warpCursor(30, 40);
  pumpUntil([this] { return postedOf(PostedEvent::Path::Warp).size() == 2; });
  const auto warps = postedOf(PostedEvent::Path::Warp);
  ASSERT_EQ(warps.size(), 2u);
  EXPECT_NE(warps[1].thread, std::this_thread::get_id());
  EXPECT_EQ(warps[1].x, 30);
  EXPECT_EQ(warps[1].y, 40);
  int32_t x = 0;
  int32_t y = 0;
  computer.getCursorPos(x, y);
  EXPECT_EQ(x, 30);
}

// Displays, sessions, sleep, clipboard, hot keys, secure input, trust.

TEST_F(OSXComputerTest, TwoDisplaysGiveTheCombinedShapeAndAMainChangeAloneIsIgnored)
{
  OSXComputer &computer = make(true);
  takePosted();
  mac().reconfigureDisplays({{1, {0, 0, 1920, 1080}}, {2, {1920, -200, 2560, 1440}}}, 1,
                            sys::kCGDisplayAddFlag | sys::kCGDisplayDesktopShapeChangedFlag);
  EXPECT_GE(count(takePosted(), Types::ComputerShapeChanged), 1u);
  int32_t x = 0, y = 0, w = 0, h = 0;
  computer.getShape(x, y, w, h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, -200);
  EXPECT_EQ(w, 4480);
  EXPECT_EQ(h, 1440);
  computer.getCursorCenter(x, y);
  EXPECT_EQ(x, 960);
  EXPECT_EQ(y, 540);

  mac().notifyDisplayReconfigured(2, sys::kCGDisplaySetMainFlag);
  EXPECT_EQ(count(takePosted(), Types::ComputerShapeChanged), 0u);
}

TEST_F(OSXComputerTest, AFailedShapeRefreshKeepsTheOldShape)
{
  OSXComputer &computer = make(true);
  takePosted();
  mac().setDisplayListFails(true);
  mac().notifyDisplayReconfigured(1, sys::kCGDisplayMovedFlag);
  EXPECT_EQ(count(takePosted(), Types::ComputerShapeChanged), 0u);
  int32_t x = 0, y = 0, w = 0, h = 0;
  computer.getShape(x, y, w, h);
  EXPECT_EQ(w, 1920);
}

TEST_F(OSXComputerTest, UserSessionSwitchesSuspendAndResume)
{
  make(true);
  takePosted();
  mac().queueUserSessionEvent(sys::kEventSystemUserSessionDeactivated);
  mac().queueUserSessionEvent(sys::kEventSystemUserSessionActivated);
  mac().dispatchApplicationEvents();
  const auto posted = takePosted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].type, Types::ComputerSuspend);
  EXPECT_EQ(posted[1].type, Types::ComputerResume);
}

TEST_F(OSXComputerTest, ASleepIsAnsweredOnlyAfterTheCoreSuspendedAndAWakeAtOnce)
{
  OSXComputer &computer = make(true);
  ASSERT_TRUE(pumpUntil([this] { return mac().powerNotificationsRegistered(); }));
  std::vector<std::intptr_t> allowedDuringSuspend;
  m_events.addHandler(Types::ComputerSuspend, computer.getEventTarget(),
                      [&](const Event &) { allowedDuringSuspend = mac().allowedPowerChanges(); });
  const std::intptr_t sleep = mac().systemWillSleep();
  ASSERT_NE(sleep, 0);
  ASSERT_TRUE(pumpUntil([&] { return !mac().allowedPowerChanges().empty(); }));
  EXPECT_TRUE(allowedDuringSuspend.empty());
  EXPECT_EQ(mac().allowedPowerChanges(), std::vector<std::intptr_t>{sleep});

  const std::intptr_t wake = mac().systemDidWake();
  const double deadline = Arch::time() + 5.0;
  while (mac().allowedPowerChanges().size() < 2 && Arch::time() < deadline) {
    std::this_thread::yield(); // the core thread does nothing: the wake is answered by the power thread
  }
  EXPECT_EQ(mac().allowedPowerChanges().back(), wake);
  EXPECT_EQ(count(takePosted(), Types::ComputerResume), 1u);
}

TEST_F(OSXComputerTest, AClipboardChangePostsTwoGrabs)
{
  OSXComputer &computer = make(true);
  computer.checkClipboards();
  takePosted();
  computer.setSequenceNumber(7);
  mac().writePasteboardAsOtherProgram({{"public.utf8-plain-text", "hello"}});
  computer.checkClipboards();
  const auto posted = takePosted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].type, Types::ClipboardGrabbed);
  EXPECT_EQ(posted[0].a, 0);
  EXPECT_EQ(posted[1].a, 1);
  computer.checkClipboards();
  EXPECT_TRUE(takePosted().empty());
}

TEST_F(OSXComputerTest, HotKeyIdentifiersAreRecycledAndADuplicateIsRefused)
{
  OSXComputer &computer = make(true);
  computer.updateKeyMap();
  EXPECT_EQ(computer.registerHotKey('a', KeyModifierControl), 1u);
  EXPECT_EQ(computer.registerHotKey('b', KeyModifierControl), 2u);
  computer.unregisterHotKey(1);
  EXPECT_EQ(computer.registerHotKey('c', KeyModifierControl), 1u);
  EXPECT_EQ(computer.registerHotKey('d', KeyModifierControl), 3u);
  EXPECT_EQ(computer.registerHotKey(0, KeyModifierShift), 4u);
  EXPECT_EQ(computer.registerHotKey(0, KeyModifierShift), 0u);
  EXPECT_EQ(computer.registerHotKey('e', KeyModifierControl), 5u);
  computer.unregisterHotKey(99);
  EXPECT_EQ(mac().registeredHotKeys().size(), 4u);
}

TEST_F(OSXComputerTest, ARefusedDuplicateLeavesTheWorkingHotKeyInPlace)
{
  OSXComputer &computer = make(true);
  computer.updateKeyMap();
  computer.enable();
  const std::uint32_t id = computer.registerHotKey('a', KeyModifierControl);
  ASSERT_EQ(id, 1u);
  EXPECT_EQ(computer.registerHotKey('a', KeyModifierControl), 0u);
  mac().feedInput(mac().makeKeyboardEvent(sys::kCGEventKeyDown, 0x00, sys::kCGEventFlagMaskControl));
  const auto posted = takePosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, Types::PrimaryHotKeyDown);
  EXPECT_EQ(posted[0].a, id);
}

TEST_F(OSXComputerTest, TheSecureInputHolderIsNamedFromTheRegistry)
{
  OSXComputer &computer = make(true);
  EXPECT_EQ(computer.getSecureInputApp(), "");
  mac().setSecureInput(true, std::nullopt);
  EXPECT_EQ(computer.getSecureInputApp(), "unknown");
  mac().setProcessName(321, "Terminal");
  mac().setSecureInput(true, 321);
  EXPECT_EQ(computer.getSecureInputApp(), "Terminal");
  sys::PropertyValue pid{sys::PropertyValue::Kind::Number, sys::kCFNumberSInt64Type, 321, 0, {}, {}, {}};
  sys::PropertyValue user{sys::PropertyValue::Kind::Dictionary, 0, 0, 0, {}, {},
                          {{"kCGSSessionSecureInputPID", pid}}};
  mac().setConsoleUsersProperty(sys::PropertyValue{sys::PropertyValue::Kind::Array, 0, 0, 0, {}, {user}, {}});
  EXPECT_EQ(computer.getSecureInputApp(), "unknown");
}

TEST_F(OSXComputerTest, ALossOfTrustDisablesAndQuitsWithCodeOne)
{
  OSXComputer &computer = make(false);
  computer.enable();
  mac().setAccessibilityTrusted(false);
  ASSERT_TRUE(pumpUntil([this] { return count(m_posted, Types::Quit) > 0; }));
  EXPECT_EQ(m_posted.back().a, 1);
  EXPECT_EQ(mac().liveEventTaps(), 0u);
}

} // namespace

namespace {

// The main thread refreshes the shape on display changes while the core thread reads it: a read
// sees one layout or the other, never a mix.
TEST_F(OSXComputerTest, TheShapeIsReadWholeWhileDisplaysChange)
{
  OSXComputer &computer = make(true);
  const std::vector<brimlock::standin::SimulatedDisplay> one = {{1, {0, 0, 1920, 1080}}};
  const std::vector<brimlock::standin::SimulatedDisplay> two = {{1, {0, 0, 1920, 1080}},
                                                                {2, {-1280, -300, 1280, 1024}}};
  std::atomic<bool> done{false};
  std::thread mainThread([&] {
    for (int i = 0; i < 300; ++i) {
      mac().reconfigureDisplays(i % 2 == 0 ? two : one, 1, sys::kCGDisplayAddFlag);
    }
    done = true;
  });
  while (!done) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    computer.getShape(x, y, w, h);
    const bool isOne = x == 0 && y == 0 && w == 1920 && h == 1080;
    const bool isTwo = x == -1280 && y == -300 && w == 3200 && h == 1380;
    EXPECT_TRUE(isOne || isTwo) << x << "," << y << " " << w << "x" << h;
    pumpOnce();
  }
  mainThread.join();
}

} // namespace

namespace {

TEST_F(OSXComputerTest, WithoutARunLoopSourceThereIsNoCaptureButTheTimersStillRun)
{
  mac().setRunLoopSourceCreationFails(true);
  OSXComputer &computer = make(true);
  computer.enable();
  EXPECT_EQ(mac().feedInput(mac().makeMouseEvent(sys::kCGEventLeftMouseDown, 0, 0, 0)), Outcome::Passed);
  EXPECT_EQ(count(takePosted(), Types::PrimaryButtonDown), 0u);
  mac().setAccessibilityTrusted(false);
  ASSERT_TRUE(pumpUntil([this] { return count(m_posted, Types::Quit) > 0; }));
  computer.disable();
}

TEST_F(OSXComputerTest, WithoutPowerNotificationsTheBackEndStillWorksAndEnds)
{
  mac().setPowerRegistrationFails(true);
  OSXComputer &computer = make(true);
  EXPECT_EQ(mac().systemWillSleep(), 0);
  computer.enable();
  computer.disable();
  m_computer.reset();
  EXPECT_TRUE(mac().allowedPowerChanges().empty());
}

} // namespace
