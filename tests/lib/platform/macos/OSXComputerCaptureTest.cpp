#include "OSXComputerFixture.h"

#include "platform/macos/sys/AppKitFacts.h"
#include "platform/macos/sys/CarbonKeyState.h"
#include "platform/macos/sys/QuartzMouseEvents.h"

#include <atomic>
#include <thread>

namespace {

namespace sys = brimlock::macos::sys;
using Outcome = brimlock::standin::SimulatedComputer::InputOutcome;

constexpr std::uint16_t kVirtualKeyA = 0x00;
constexpr std::uint16_t kVirtualKeyS = 0x01;

class OSXComputerCaptureTest : public OSXComputerFixture
{
protected:
  OSXComputer &server()
  {
    OSXComputer &computer = make(true);
    computer.updateKeyMap();
    computer.enable();
    takePosted();
    return computer;
  }

  sys::EventRef buttonDown(std::int64_t number) const
  {
    const std::uint32_t type = number == 0   ? sys::kCGEventLeftMouseDown
                               : number == 1 ? sys::kCGEventRightMouseDown
                                             : sys::kCGEventOtherMouseDown;
    return mac_().makeMouseEvent(type, 0, 0, number);
  }

  static brimlock::standin::SimulatedComputer &mac_()
  {
    return brimlock::standin::SimulatedComputer::instance();
  }

  sys::EventRef key(std::uint32_t type, std::uint16_t virtualKey, std::uint64_t flags = 0) const
  {
    return mac_().makeKeyboardEvent(type, virtualKey, flags);
  }

  sys::EventRef mediaKey(int nxKeyType, bool down) const
  {
    return sys::nsEventOtherEvent(sys::kNSSystemDefined, {}, 0xA00, 0, 0, 8,
                                  (static_cast<std::int64_t>(nxKeyType) << 16) | (down ? 0xA00 : 0xB00), -1);
  }

  // Waits for the events the tap and the core thread post for one input.
  std::vector<PostedRecord> settle(std::size_t count)
  {
    pumpUntil([&] { return m_posted.size() >= count; });
    return takePosted();
  }
};

struct PassCase
{
  const char *name;
  std::function<sys::EventRef()> event;
  bool swallowedOffComputer;
};

TEST_F(OSXComputerCaptureTest, LocalInputPassesOnTheServerAndIsSwallowedWhileOnAClient)
{
  const std::vector<PassCase> cases = {
      {"button", [this] { return buttonDown(0); }, true},
      {"motion", [this] { return mac().makeMouseEvent(sys::kCGEventMouseMoved, 5, 5); }, true},
      {"wheel", [this] { return mac().makeScrollEvent(1, 0); }, true},
      {"key", [this] { return key(sys::kCGEventKeyDown, kVirtualKeyA); }, true},
      {"media key", [this] { return mediaKey(7, true); }, true},
      {"other system-defined event",
       [] { return sys::nsEventOtherEvent(sys::kNSSystemDefined, {}, 0, 0, 0, 7, 0, 0); }, false},
      {"unknown type", [this] { return mac().makeMouseEvent(9); }, true},
  };
  OSXComputer &computer = server();
  for (const PassCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mac().feedInput(c.event()), Outcome::Passed);
  }
  computer.leave();
  for (const PassCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mac().feedInput(c.event()), c.swallowedOffComputer ? Outcome::Swallowed : Outcome::Passed);
  }
  computer.enter();
  EXPECT_EQ(mac().feedInput(buttonDown(0)), Outcome::Passed);
}

TEST_F(OSXComputerCaptureTest, ButtonsTwoAndThreeAreSwappedAndUnknownButtonsPostNothing)
{
  server();
  struct
  {
    std::int64_t number;
    std::int64_t expected;
  } const cases[] = {{0, kButtonLeft}, {1, kButtonRight}, {2, kButtonMiddle}, {3, 4}, {4, 5}};
  for (const auto &c : cases) {
    mac().feedInput(buttonDown(c.number));
    const auto posted = settle(1);
    ASSERT_EQ(posted.size(), 1u) << c.number;
    EXPECT_EQ(posted[0].type, Types::PrimaryButtonDown);
    EXPECT_EQ(posted[0].a, c.expected) << c.number;
  }
  mac().feedInput(buttonDown(5));
  mac().feedInput(mac().makeMouseEvent(sys::kCGEventOtherMouseUp, 0, 0, 7));
  EXPECT_TRUE(takePosted().empty());
  for (ButtonID id = 1; id <= 5; ++id) {
    EXPECT_EQ(
        OSXComputer::mapBrimlockButtonToMac(static_cast<ButtonID>(OSXComputer::mapMacButtonToBrimlock(id))),
        id);
  }
}

TEST_F(OSXComputerCaptureTest, MotionToTheLastPointOrTheCentreIsDropped)
{
  server();
  mac().setCursorPosition({100, 100});
  mac().feedInput(mac().makeMouseEvent(sys::kCGEventMouseMoved, 10, 5));
  auto posted = settle(1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, Types::PrimaryMotionOnPrimary);
  EXPECT_EQ(posted[0].a, 110);
  EXPECT_EQ(posted[0].b, 105);

  mac().feedInput(mac().makeMouseEvent(sys::kCGEventMouseMoved, 0, 0));
  mac().setCursorPosition({950, 540});
  mac().feedInput(mac().makeMouseEvent(sys::kCGEventMouseMoved, 10, 0)); // onto the centre (960, 540)
  EXPECT_TRUE(takePosted().empty());
}

TEST_F(OSXComputerCaptureTest, OffTheComputerDeltasArePostedAndZeroDeltasDropped)
{
  OSXComputer &computer = server();
  computer.leave();
  EXPECT_FALSE(mac().mouseAssociated());
  const auto before = mac().cursorPosition();
  EXPECT_EQ(mac().feedInput(mac().makeMouseEvent(sys::kCGEventMouseMoved, -3, 7)), Outcome::Swallowed);
  const auto posted = settle(1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, Types::PrimaryMotionOnSecondary);
  EXPECT_EQ(posted[0].a, -3);
  EXPECT_EQ(posted[0].b, 7);
  EXPECT_EQ(mac().cursorPosition().x, before.x);
  EXPECT_EQ(mac().feedInput(mac().makeMouseEvent(sys::kCGEventMouseMoved, 0, 0)), Outcome::Swallowed);
  EXPECT_TRUE(takePosted().empty());
}

TEST_F(OSXComputerCaptureTest, WheelIsScaledByTheUserPreference)
{
  server();
  struct
  {
    const char *name;
    std::optional<sys::PropertyValue> preference;
    std::int64_t expected;
  } cases[] = {
      {"absent", std::nullopt, 120},
      {"half",
       sys::PropertyValue{sys::PropertyValue::Kind::Number, sys::kCFNumberFloat64Type, 0, 0.5, {}, {}, {}},
       180},
      {"negative",
       sys::PropertyValue{sys::PropertyValue::Kind::Number, sys::kCFNumberFloat64Type, 0, -2, {}, {}, {}},
       120},
      {"text", sys::PropertyValue{sys::PropertyValue::Kind::String, 0, 0, 0, "fast", {}, {}}, 120},
  };
  for (const auto &c : cases) {
    mac().setPreference("com.apple.scrollwheel.scaling", c.preference);
    mac().feedInput(mac().makeScrollEvent(1, -1));
    const auto posted = settle(1);
    ASSERT_EQ(posted.size(), 1u) << c.name;
    EXPECT_EQ(posted[0].type, Types::PrimaryWheel);
    EXPECT_EQ(posted[0].a, -c.expected) << c.name;
    EXPECT_EQ(posted[0].b, c.expected) << c.name;
  }
}

TEST_F(OSXComputerCaptureTest, KeysBecomeKeyEventsOnTheCoreThread)
{
  server();
  mac().feedInput(key(sys::kCGEventKeyDown, kVirtualKeyA));
  mac().feedInput(key(sys::kCGEventKeyUp, kVirtualKeyA));
  const auto posted = settle(2);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].type, Types::KeyStateKeyDown);
  EXPECT_EQ(posted[0].a, 'a');
  EXPECT_EQ(posted[1].type, Types::KeyStateKeyUp);

  // A release of a key the key state does not hold down posts nothing.
  mac().feedInput(key(sys::kCGEventKeyUp, kVirtualKeyS));
  EXPECT_TRUE(takePosted().empty());
}

TEST_F(OSXComputerCaptureTest, AKeyHotKeyYieldsOnlyTheHotKeyEvent)
{
  OSXComputer &computer = server();
  const std::uint32_t id = computer.registerHotKey('a', KeyModifierControl);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(mac().feedInput(key(sys::kCGEventKeyDown, kVirtualKeyA, sys::kCGEventFlagMaskControl)),
            Outcome::Passed);
  mac().feedInput(key(sys::kCGEventKeyUp, kVirtualKeyA, sys::kCGEventFlagMaskControl));
  const auto posted = settle(2);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].type, Types::PrimaryHotKeyDown);
  EXPECT_EQ(posted[0].a, id);
  EXPECT_EQ(posted[1].type, Types::PrimaryHotKeyUp);
  EXPECT_EQ(posted[1].a, id);

  computer.unregisterHotKey(id);
  mac().feedInput(key(sys::kCGEventKeyDown, kVirtualKeyA, sys::kCGEventFlagMaskControl));
  const auto after = settle(1);
  ASSERT_FALSE(after.empty());
  EXPECT_NE(after[0].type, Types::PrimaryHotKeyDown);
}

TEST_F(OSXComputerCaptureTest, AModifierHotKeyMatchesTheWholeMaskAndEndsOnce)
{
  OSXComputer &computer = server();
  const std::uint32_t id = computer.registerHotKey(0, KeyModifierShift);
  ASSERT_NE(id, 0u);
  const auto flags = [this](std::uint64_t mask) { return key(sys::kCGEventFlagsChanged, 0x38, mask); };
  // Control then Shift: the mask is Control+Shift, not Shift.
  mac().feedInput(flags(sys::kCGEventFlagMaskControl));
  mac().feedInput(flags(sys::kCGEventFlagMaskControl | sys::kCGEventFlagMaskShift));
  mac().feedInput(flags(0));
  // The tap has handed every record over when feedInput returns.
  for (const PostedRecord &record : takePosted()) {
    EXPECT_NE(record.type, Types::PrimaryHotKeyDown);
  }
  mac().feedInput(flags(sys::kCGEventFlagMaskShift));
  mac().feedInput(flags(0));
  mac().feedInput(flags(0));
  const auto posted = takePosted();
  EXPECT_EQ(std::count_if(posted.begin(), posted.end(),
                          [](const PostedRecord &r) { return r.type == Types::PrimaryHotKeyDown; }),
            1);
  EXPECT_EQ(std::count_if(posted.begin(), posted.end(),
                          [](const PostedRecord &r) { return r.type == Types::PrimaryHotKeyUp; }),
            1);
}

TEST_F(OSXComputerCaptureTest, AMediaKeyBecomesAKeyEvent)
{
  server();
  mac().feedInput(mediaKey(7, true));
  const auto posted = settle(1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].type, Types::KeyStateKeyDown);
  EXPECT_EQ(posted[0].a, kKeyAudioMute);
}

TEST_F(OSXComputerCaptureTest, ATapTimeOutReEnablesTheTapWhileTrusted)
{
  server();
  ASSERT_TRUE(mac().timeOutEventTap());
  EXPECT_TRUE(mac().eventTapEnabled());
  EXPECT_TRUE(takePosted().empty());
}

TEST_F(OSXComputerCaptureTest, ATapTimeOutWithoutTrustQuitsWithCodeOne)
{
  server();
  mac().setAccessibilityTrusted(false);
  ASSERT_TRUE(mac().timeOutEventTap());
  EXPECT_FALSE(mac().eventTapEnabled());
  const auto posted = settle(1);
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted[0].type, Types::Quit);
  EXPECT_EQ(posted[0].a, 1);
}

// Many thousand events from the input stream while the core thread rebuilds the key map and
// registers hot keys: run under the sanitizers, this shows that the tap thread and the core
// thread share nothing unguarded.
TEST_F(OSXComputerCaptureTest, CaptureStress)
{
  OSXComputer &computer = server();
  constexpr int kRounds = 1500;
  std::atomic<bool> fed{false};
  std::thread feeder([&] {
    for (int i = 0; i < kRounds; ++i) {
      mac().feedInput(key(sys::kCGEventKeyDown, kVirtualKeyA, i % 3 == 0 ? sys::kCGEventFlagMaskShift : 0));
      mac().feedInput(key(sys::kCGEventKeyUp, kVirtualKeyA, i % 3 == 0 ? sys::kCGEventFlagMaskShift : 0));
      mac().feedInput(key(sys::kCGEventFlagsChanged, 0x38, i % 2 == 0 ? sys::kCGEventFlagMaskShift : 0));
      mac().feedInput(mac().makeMouseEvent(sys::kCGEventMouseMoved, i % 2 == 0 ? 1 : -1, 0));
      mac().feedInput(buttonDown(i % 3));
    }
    fed = true;
  });
  int updates = 0;
  while (!fed) {
    computer.updateKeyMap();
    const std::uint32_t id = computer.registerHotKey('s', KeyModifierControl);
    computer.unregisterHotKey(id);
    computer.setHalfDuplexMask(updates % 2 == 0 ? KeyModifierCapsLock : 0);
    computer.warpCursor(500, 500);
    pumpOnce();
    ++updates;
  }
  feeder.join();
  const auto posted = takePosted();
  // Every press is reported; a release only when the rebuilt key map still holds its key down.
  EXPECT_EQ(std::count_if(posted.begin(), posted.end(),
                          [](const PostedRecord &r) {
                            return r.type == Types::KeyStateKeyDown && (r.a == 'a' || r.a == 'A');
                          }),
            kRounds);
  EXPECT_GE(std::count_if(posted.begin(), posted.end(),
                          [](const PostedRecord &r) { return r.type == Types::PrimaryButtonDown; }),
            kRounds);
  EXPECT_GT(updates, 0);
}

} // namespace
