// The simulated Mac behaves as the platform does where the system's code could rely on it.

#include "SimulatorReset.h"
#include "platform/macos/sys/ApplicationEvents.h"
#include "platform/macos/sys/Displays.h"
#include "platform/macos/sys/EventTap.h"
#include "platform/macos/sys/InputSources.h"
#include "platform/macos/sys/Pasteboard.h"
#include "platform/macos/sys/QuartzMouseEvents.h"
#include "platform/macos/sys/TextEncoding.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace {

using brimlock::standin::SimulatedComputer;
namespace sys = brimlock::macos::sys;

const sys::KeyLayoutData *layoutOf(const std::string &id, sys::InputSourceRef &keep)
{
  const auto sources = sys::tisCreateInputSourceList({std::nullopt, id}, true);
  keep = sources && !sources->empty() ? sources->front() : nullptr;
  return sys::tisGetUnicodeKeyLayoutData(keep);
}

struct Translation
{
  sys::OSStatus status;
  std::u16string text;
};

Translation translate(const sys::KeyLayoutData *layout, std::uint16_t key, std::uint32_t modifiers,
                      std::uint32_t &deadState, std::uint16_t action = sys::kUCKeyActionDown,
                      std::size_t room = 4, std::uint32_t options = 0)
{
  char16_t units[8] = {};
  std::size_t count = 0;
  const sys::OSStatus status =
      sys::ucKeyTranslate(layout, key, action, modifiers, 40, options, deadState, room, count, units);
  return {status, std::u16string(units, count)};
}

TEST(KeyTranslationTest, DeadKeysComposeWithTheNextKey)
{
  sys::InputSourceRef keep;
  const sys::KeyLayoutData *french = layoutOf(SimulatedComputer::kFrench, keep);
  std::uint32_t dead = 0;
  EXPECT_EQ(translate(french, 0x21, 0, dead).text, u"");
  EXPECT_NE(dead, 0u);
  EXPECT_EQ(translate(french, 0x21, 0, dead, sys::kUCKeyActionUp).text, u""); // releases keep it
  EXPECT_EQ(translate(french, 0x0C, 0x02, dead).text, u"Â");
  EXPECT_EQ(dead, 0u);

  translate(french, 0x21, 0, dead);
  EXPECT_EQ(translate(french, 0x31, 0, dead).text, u"^"); // Space gives the accent alone
  translate(french, 0x21, 0, dead);
  EXPECT_EQ(translate(french, 0x07, 0, dead).text, u"^x");
  EXPECT_EQ(
      translate(french, 0x21, 0, dead, sys::kUCKeyActionDown, 4, sys::kUCKeyTranslateNoDeadKeysMask).text,
      u"^");
}

TEST(KeyTranslationTest, ErrorsAreReported)
{
  sys::InputSourceRef keep;
  const sys::KeyLayoutData *us = layoutOf(SimulatedComputer::kUS, keep);
  std::uint32_t dead = 0;
  EXPECT_EQ(translate(nullptr, 0, 0, dead).status, sys::kParamErr);
  EXPECT_EQ(translate(us, 128, 0, dead).status, sys::kParamErr);
  EXPECT_EQ(translate(us, 0x00, 0, dead, sys::kUCKeyActionDown, 0).status, sys::kUCOutputBufferTooSmall);
  EXPECT_EQ(translate(us, 0x00, 0x10, dead).text, u"\x01"); // Control+A
}

TEST(InputSourcesTest, ListingSelectionAndFailures)
{
  auto &mac = SimulatedComputer::instance();
  const auto enabled =
      sys::tisCreateInputSourceList({sys::kTISCategoryKeyboardInputSource, std::nullopt}, false);
  ASSERT_TRUE(enabled);
  EXPECT_EQ(enabled->size(), 4u);
  EXPECT_EQ(sys::tisCreateInputSourceList({}, true)->size(), 5u);

  const auto japanese =
      sys::tisCreateInputSourceList({std::nullopt, SimulatedComputer::kJapaneseInputMethod}, true);
  EXPECT_EQ(sys::tisSelectInputSource(japanese->front()), sys::kParamErr); // not enabled
  EXPECT_EQ(sys::tisSelectInputSource(enabled->at(3)), sys::kNoErr);
  EXPECT_EQ(mac.currentKeyboardLayoutID(), SimulatedComputer::kRussian);
  // The Russian layout is not ASCII-capable: the last one that was stays.
  EXPECT_EQ(sys::tisGetInputSourceID(sys::tisCopyCurrentASCIICapableKeyboardLayoutInputSource()),
            SimulatedComputer::kUS);

  mac.setInputSourceListFails(true);
  EXPECT_FALSE(sys::tisCreateInputSourceList({}, false));
}

TEST(PasteboardTest, WritingNeedsOwnershipAndReadersSeeTheirLastSynchronisation)
{
  sys::PasteboardRef mine;
  sys::PasteboardRef other;
  ASSERT_EQ(sys::pasteboardCreate(sys::kPasteboardClipboard, mine), sys::kNoErr);
  ASSERT_EQ(sys::pasteboardCreate(sys::kPasteboardClipboard, other), sys::kNoErr);
  EXPECT_EQ(sys::pasteboardPutItemFlavor(mine, 0, "public.utf8-plain-text", "x", 0),
            sys::kNotPasteboardOwnerErr);

  ASSERT_EQ(sys::pasteboardClear(mine), sys::kNoErr);
  EXPECT_EQ(sys::pasteboardSynchronize(mine), sys::kPasteboardClientIsOwner);
  EXPECT_EQ(sys::pasteboardPutItemFlavor(mine, 0, "public.utf8-plain-text", "x", 0), sys::kNoErr);
  EXPECT_EQ(sys::pasteboardPutItemFlavor(mine, 0, "public.utf8-plain-text", "y", 0),
            sys::kDuplicatePasteboardFlavorErr);

  sys::PasteboardItemID item = 99;
  EXPECT_EQ(sys::pasteboardGetItemIdentifier(other, 1, item), sys::kBadPasteboardIndexErr);
  EXPECT_EQ(sys::pasteboardSynchronize(other), sys::kPasteboardModified);
  ASSERT_EQ(sys::pasteboardGetItemIdentifier(other, 1, item), sys::kNoErr);
  std::string data;
  EXPECT_EQ(sys::pasteboardCopyItemFlavorData(other, item, "public.utf8-plain-text", data), sys::kNoErr);
  EXPECT_EQ(data, "x");
  std::uint32_t flags = 0;
  EXPECT_EQ(sys::pasteboardGetItemFlavorFlags(other, item, "public.html", flags),
            sys::kBadPasteboardFlavorErr);
}

// Two displays side by side, the second lower and smaller, as a system might arrange them.
void twoDisplays()
{
  SimulatedComputer::instance().reconfigureDisplays({{1, {0, 0, 1920, 1080}}, {2, {1920, 200, 1280, 800}}}, 1,
                                                    0);
}

TEST(CursorTest, TheCursorNeverLeavesTheDisplays)
{
  twoDisplays();
  const struct
  {
    sys::Point warp;
    sys::Point cursor;
  } cases[] = {
      {{-1050, 540}, {0, 540}},       {{100, -20}, {100, 0}},      {{2500, 100}, {2500, 200}},
      {{5000, 5000}, {3199, 999}},    {{2000, 1070}, {2000, 999}}, {{1919, 1079}, {1919, 1079}},
      {{3199.0, 999.0}, {3199, 999}},
  };
  SimulatedComputer &mac = SimulatedComputer::instance();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.warp.x) + "," + std::to_string(c.warp.y));
    ASSERT_EQ(sys::cgWarpMouseCursorPosition(c.warp), sys::kCGErrorSuccess);
    EXPECT_EQ(mac.cursorPosition().x, c.cursor.x);
    EXPECT_EQ(mac.cursorPosition().y, c.cursor.y);
  }
  // The record keeps what was asked for.
  EXPECT_EQ(mac.posted().front().x, -1050);
}

TEST(CursorTest, MotionPastAnEdgeStopsThereAndMovesOnFromIt)
{
  twoDisplays();
  SimulatedComputer &mac = SimulatedComputer::instance();
  mac.feedInput(mac.makeMouseEvent(sys::kCGEventMouseMoved, -3000, 0));
  EXPECT_EQ(mac.cursorPosition().x, 0);
  EXPECT_EQ(mac.cursorPosition().y, 540);

  mac.feedInput(mac.makeMouseEvent(sys::kCGEventMouseMoved, 25, 10));
  EXPECT_EQ(mac.cursorPosition().x, 25);
  EXPECT_EQ(mac.cursorPosition().y, 550);

  // Across onto the second display, then down past its bottom edge: it slides along that edge.
  mac.feedInput(mac.makeMouseEvent(sys::kCGEventMouseMoved, 2000, 0));
  mac.feedInput(mac.makeMouseEvent(sys::kCGEventMouseMoved, 10, 600));
  EXPECT_EQ(mac.cursorPosition().x, 2035);
  EXPECT_EQ(mac.cursorPosition().y, 999);
}

TEST(MouseButtonsTest, FedPressesAndReleasesAreTheButtonState)
{
  SimulatedComputer &mac = SimulatedComputer::instance();
  const struct
  {
    std::uint32_t type;
    std::int64_t number;
    std::uint32_t state; // after the event
  } steps[] = {
      {sys::kCGEventLeftMouseDown, 0, 0x1},   {sys::kCGEventRightMouseDown, 1, 0x3},
      {sys::kCGEventOtherMouseDown, 4, 0x13}, {sys::kCGEventLeftMouseUp, 0, 0x12},
      {sys::kCGEventOtherMouseUp, 4, 0x2},    {sys::kCGEventRightMouseUp, 1, 0x0},
      {sys::kCGEventLeftMouseUp, 0, 0x0},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.type);
    mac.feedInput(mac.makeMouseEvent(step.type, 0, 0, step.number));
    EXPECT_EQ(sys::getCurrentButtonState(), step.state);
  }
}

// A tap on a run loop of its own thread that swallows every second event and notes what it saw.
class SwallowingTap
{
public:
  SwallowingTap()
  {
    std::promise<void> ready;
    m_thread = std::thread([this, &ready] {
      m_tap = sys::cgEventTapCreate(sys::kCGHeadInsertEventTap, sys::kCGHeadInsertEventTap,
                                    sys::kCGEventTapOptionDefault, sys::kCGEventMaskForAllEvents, &callback, this);
      m_loop = sys::cfRunLoopGetCurrent();
      sys::cfRunLoopAddSource(m_loop, sys::cfMachPortCreateRunLoopSource(m_tap));
      sys::cfRunLoopPerformBlock(m_loop, [&ready] { ready.set_value(); });
      sys::cfRunLoopWakeUp(m_loop);
      sys::cfRunLoopRun();
    });
    ready.get_future().wait();
  }
  ~SwallowingTap()
  {
    sys::cfRunLoopStop(m_loop);
    m_thread.join();
    sys::cfMachPortInvalidate(m_tap);
  }
  SwallowingTap(const SwallowingTap &) = delete;
  SwallowingTap &operator=(const SwallowingTap &) = delete;

  // The x of each event seen, in order, and the thread that saw them.
  std::vector<double> seenX;
  std::thread::id seenOn;
  std::thread::id loopThread() const { return m_thread.get_id(); }

private:
  static sys::EventRef callback(sys::EventTapProxy, std::uint32_t, const sys::EventRef &event, void *self)
  {
    auto *tap = static_cast<SwallowingTap *>(self);
    tap->seenX.push_back(sys::cgEventGetLocation(event).x);
    tap->seenOn = std::this_thread::get_id();
    return tap->seenX.size() % 2 == 0 ? nullptr : event;
  }

  sys::MachPortRef m_tap;
  sys::RunLoopRef m_loop;
  std::thread m_thread;
};

TEST(InputStreamTest, QueuedInputReachesTheTapInOrderAndEachGetsItsOwnOutcome)
{
  SimulatedComputer &mac = SimulatedComputer::instance();
  using Outcome = SimulatedComputer::InputOutcome;
  // With no tap every event passes, and the cursor still moves.
  const sys::Point start = mac.cursorPosition();
  EXPECT_EQ(mac.feedInputs({mac.makeMouseEvent(sys::kCGEventMouseMoved, 5, 0)}),
            std::vector<Outcome>{Outcome::Passed});
  EXPECT_EQ(mac.cursorPosition().x, start.x + 5);

  SwallowingTap tap;
  std::vector<sys::EventRef> events;
  for (int k = 0; k < 5; ++k) {
    events.push_back(mac.makeMouseEvent(sys::kCGEventMouseMoved, 10, 0));
  }
  const std::vector<Outcome> outcomes = mac.feedInputs(events);
  EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::Passed, Outcome::Swallowed, Outcome::Passed,
                                            Outcome::Swallowed, Outcome::Passed}));
  // Each event carries the cursor as it stood after that event, not after the whole run.
  EXPECT_EQ(tap.seenX, (std::vector<double>{start.x + 15, start.x + 25, start.x + 35, start.x + 45, start.x + 55}));
  EXPECT_EQ(tap.seenOn, tap.loopThread());
  // Fed one at a time afterwards, the next event follows on.
  EXPECT_EQ(mac.feedInput(mac.makeMouseEvent(sys::kCGEventMouseMoved, 10, 0)), Outcome::Swallowed);
  EXPECT_EQ(tap.seenX.back(), start.x + 65);
}

TEST(TextEncodingTest, ConversionsOfTheSimulatedSystem)
{
  EXPECT_EQ(sys::cfStringGetSystemEncoding(), sys::kCFStringEncodingMacRoman);
  EXPECT_FALSE(sys::cfStringCreateWithCString("\xC3", sys::kCFStringEncodingUTF8));
  EXPECT_EQ(sys::cfStringCreateWithCString("\x8E\xDB", sys::kCFStringEncodingMacRoman), u"é€");
  std::size_t used = 0;
  EXPECT_EQ(sys::cfStringGetBytes(u"a€→b", sys::kCFStringEncodingMacRoman, 0, nullptr, 0, used), 2u);
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(sys::cfStringGetBytes(u"a€→b", sys::kCFStringEncodingMacRoman, '?', nullptr, 0, used), 4u);
  EXPECT_EQ(sys::cfStringConvertIANACharSetNameToEncoding("en"), sys::kCFStringEncodingInvalidId);
  std::u16string decomposed = u"e\u0301";
  sys::cfStringNormalize(decomposed, sys::kCFStringNormalizationFormC);
  EXPECT_EQ(decomposed, u"é");
}

TEST(ProcessesTest, TheProcessListIsWalkedInOrder)
{
  auto &mac = SimulatedComputer::instance();
  mac.launchProcess("ScreenSaverEngine");
  std::vector<std::string> names;
  sys::ProcessSerialNumber psn{0, sys::kNoProcess};
  while (sys::getNextProcess(psn) == sys::kNoErr) {
    std::string name;
    ASSERT_EQ(sys::copyProcessName(psn, name), sys::kNoErr);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"loginwindow", "Finder", "ScreenSaverEngine"}));
  EXPECT_TRUE(mac.screenSaverRunning());
}

} // namespace
