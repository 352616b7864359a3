// The hotkey rules: which events they take, what their actions post, and how
// they register their hot keys.
#include "server/InputFilter.h"

#include "computer/KeyMap.h"
#include "runtime/EventQueue.h"
#include "runtime/ExitEventData.h"
#include "server/Config.h"
#include "server/InputFilterActions.h"
#include "server/InputFilterConditions.h"

#include "FilterRecorder.h"
#include "ServerSettings.h"
#include "support/LogTestEnvironment.h"
#include "support/ManualEventQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using brimlock::EventTypes;
using brimlock::server::Config;
using brimlock::server::Direction;
using brimlock::server::ToggleMode;
using Seen = std::vector<std::string>;

namespace {

constexpr KeyModifierMask kShift = KeyModifierShift;
constexpr KeyModifierMask kControl = KeyModifierControl;

class HotKeyRules : public ServerSettings
{
protected:
  void SetUp() override
  {
    ServerSettings::SetUp();
    addComputer("desk");
    addComputer("laptop", {"notebook"});
  }

  // A filter holding the rules of these option lines, attached to the computer.
  void load(const std::string &rules)
  {
    Config config(&m_events);
    std::istringstream text("section: options\n" + rules + "end\n");
    text >> config;
    m_filter = *config.getInputFilter();
    m_filter.setPrimaryClient(&m_computer);
  }

public:
  // Posts an event of the server's own computer and dispatches everything.
  void post(EventTypes type, void *data, Event::ReleaseFunc release = nullptr)
  {
    Event event(type, m_computer.getEventTarget(), data);
    event.setDataRelease(release);
    m_events.addEvent(event);
    m_events.dispatchAll();
  }
  void hotKey(bool down, KeyID key, KeyModifierMask mask)
  {
    post(down ? EventTypes::PrimaryHotKeyDown : EventTypes::PrimaryHotKeyUp,
         HotKeyInfo::alloc(m_computer.idOf(key, mask)));
  }
  void button(bool down, ButtonID id, KeyModifierMask mask)
  {
    post(down ? EventTypes::PrimaryButtonDown : EventTypes::PrimaryButtonUp, ButtonInfo::alloc(id, mask));
  }
  void connected(const std::string &name)
  {
    post(EventTypes::ServerComputerConnected, new std::string(name), &Event::deleteObject<std::string>);
  }

protected:
  ManualEventQueue m_events;
  FakeHotKeyComputer m_computer;
  InputFilter m_filter{&m_events};
  ServerRecorder m_server{m_events, &m_filter};
};

TEST_F(HotKeyRules, TakeTheEventsTheirConditionsMatch)
{
  const char *rules = "keystroke(Control+a) = switchToScreen(notebook)\n"
                      "mousebutton(Shift+1) = switchInDirection(left)\n"
                      "connect(laptop) = switchToNextScreen\n"
                      "connect() = lockCursorToScreen(on)\n";
  struct Case
  {
    const char *m_label;
    std::function<void(HotKeyRules &)> m_input;
    Seen m_seen;
  };
  const Case cases[] = {
      {"hot key pressed", [](HotKeyRules &t) { t.hotKey(true, 'a', kControl); }, {"switchTo laptop"}},
      {"hot key released: taken, no actions", [](HotKeyRules &t) { t.hotKey(false, 'a', kControl); }, {}},
      {"another hot key",
       [](HotKeyRules &t) { t.post(EventTypes::PrimaryHotKeyDown, HotKeyInfo::alloc(99)); },
       {"hotKeyDown 99"}},
      {"button with Shift and Caps Lock",
       [](HotKeyRules &t) { t.button(true, 1, kShift | KeyModifierCapsLock); },
       {"switchInDirection 1"}},
      {"button with Shift, AltGr, Num Lock and Scroll Lock",
       [](HotKeyRules &t) {
         t.button(true, 1, kShift | KeyModifierAltGr | KeyModifierNumLock | KeyModifierScrollLock);
       },
       {"switchInDirection 1"}},
      {"plain button", [](HotKeyRules &t) { t.button(true, 1, 0); }, {"buttonDown 1 mask=0"}},
      {"button with Shift and Control",
       [](HotKeyRules &t) { t.button(true, 1, kShift | kControl); },
       {"buttonDown 1 mask=0x3"}},
      {"other button with Shift",
       [](HotKeyRules &t) { t.button(true, 2, kShift); },
       {"buttonDown 2 mask=0x1"}},
      {"a release without its press",
       [](HotKeyRules &t) { t.button(false, 1, kShift); },
       {"buttonUp 1 mask=0x1"}},
      {"laptop connected", [](HotKeyRules &t) { t.connected("laptop"); }, {"switchToNext"}},
      {"Laptop connected: names match byte for byte",
       [](HotKeyRules &t) { t.connected("Laptop"); },
       {"lock 1"}},
      {"a key",
       [](HotKeyRules &t) {
         t.post(EventTypes::KeyStateKeyDown, KeyInfo::alloc('q', kShift, 12, 1),
                &Event::deleteObject<KeyInfo>);
       },
       {"keyDown 0x71 mask=0x1 count=1 targets="}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.m_label);
    load(rules);
    c.m_input(*this);
    EXPECT_EQ(m_server.take(), c.m_seen);
  }
}

TEST_F(HotKeyRules, OnlyTheFirstMatchingRuleRuns)
{
  load("keystroke(F1) = switchToScreen(desk)\n"
       "keystroke(F1) = switchToScreen(laptop)\n");
  ASSERT_EQ(m_computer.m_registered.size(), 2u);
  // Both rules registered the same key; the events carry the first id.
  post(EventTypes::PrimaryHotKeyDown, HotKeyInfo::alloc(m_computer.m_registered.begin()->first));
  EXPECT_EQ(m_server.take(), Seen{"switchTo desk"});
}

TEST_F(HotKeyRules, AButtonReleaseGoesWhereItsPressWent)
{
  load("mousebutton(Shift+1) = mouseDown(3); mouseUp(3)\n");

  // The modifiers change while the button is held: the release is still the rule's.
  button(true, 1, kShift);
  button(false, 1, 0);
  EXPECT_EQ(m_server.take(), (Seen{"buttonDown 3 mask=0", "buttonUp 3 mask=0"}));

  // A press the rule did not take keeps its release with the server.
  button(true, 1, 0);
  button(false, 1, kShift);
  EXPECT_EQ(m_server.take(), (Seen{"buttonDown 1 mask=0", "buttonUp 1 mask=0x1"}));

  // Another button's release leaves a held press alone.
  button(true, 1, kShift | KeyModifierCapsLock);
  button(false, 2, kShift);
  button(false, 1, kShift | kControl);
  EXPECT_EQ(m_server.take(), (Seen{"buttonDown 3 mask=0", "buttonUp 2 mask=0x1", "buttonUp 3 mask=0"}));
}

TEST_F(HotKeyRules, EventsNoRuleTakesReachTheServerIntactAndAreFreedOnce)
{
  static int released = 0;
  released = 0;
  auto countingFree = [](void *data) {
    ++released;
    std::free(data);
  };
  load("mousebutton(Shift+1) = switchToNextScreen\n");

  post(EventTypes::PrimaryButtonDown, ButtonInfo::alloc(2, kShift), countingFree);
  EXPECT_EQ(m_server.take(), Seen{"buttonDown 2 mask=0x1"});
  EXPECT_EQ(m_server.lastFlags() & Event::DontFreeData, Event::DontFreeData) << "the server only borrows it";
  EXPECT_EQ(released, 1);

  post(EventTypes::PrimaryButtonDown, ButtonInfo::alloc(1, kShift), countingFree);
  EXPECT_EQ(m_server.take(), Seen{"switchToNext"});
  EXPECT_EQ(released, 2);
}

TEST_F(HotKeyRules, HotKeysAreRegisteredWhileAttached)
{
  load("keystroke(Control+a) = switchToNextScreen\nmousebutton(1) = switchToNextScreen\n");
  ASSERT_EQ(m_computer.m_registered.size(), 1u) << "only key conditions register";
  const std::uint32_t first = m_computer.idOf('a', kControl);
  EXPECT_NE(first, 0u);

  InputFilter::Rule rule(new InputFilter::KeystrokeCondition(&m_events, 'b', kShift));
  m_filter.addFilterRule(rule);
  EXPECT_NE(m_computer.idOf('b', kShift), 0u) << "a rule added while attached registers at once";

  m_filter.setPrimaryClient(nullptr);
  EXPECT_TRUE(m_computer.m_registered.empty());
  post(EventTypes::PrimaryHotKeyDown, HotKeyInfo::alloc(first));
  EXPECT_EQ(m_server.take(), Seen{}) << "no handler is left on the computer";

  m_filter.setPrimaryClient(&m_computer);
  EXPECT_EQ(m_computer.m_registered.size(), 2u);
  EXPECT_NE(m_computer.idOf('a', kControl), first) << "registered anew";
  hotKey(true, 'a', kControl);
  EXPECT_EQ(m_server.take(), Seen{"switchToNext"});
}

TEST_F(HotKeyRules, AssignmentRegistersTheNewRulesOnTheSameComputer)
{
  load("keystroke(Control+a) = switchToNextScreen\n");
  InputFilter other(&m_events);
  other.addFilterRule(InputFilter::Rule(new InputFilter::KeystrokeCondition(&m_events, 'z', kShift)));

  m_filter = other;
  EXPECT_EQ(m_filter.getPrimaryClient(), &m_computer);
  EXPECT_EQ(m_computer.idOf('a', kControl), 0u);
  EXPECT_NE(m_computer.idOf('z', kShift), 0u);
  EXPECT_EQ(other.getPrimaryClient(), nullptr);
}

TEST_F(HotKeyRules, FiltersAreEqualWhenTheyHoldTheSameRuleTexts)
{
  auto filter = [this](const std::string &rules) {
    Config config(&m_events);
    std::istringstream text("section: options\n" + rules + "end\n");
    text >> config;
    return *config.getInputFilter();
  };
  const std::string a = "keystroke(a) = switchToNextScreen\n";
  const std::string b = "mousebutton(2) = switchToScreen(desk)\n";
  EXPECT_EQ(filter(a + b), filter(b + a));
  EXPECT_NE(filter(a + a), filter(a + b));
  EXPECT_NE(filter(a), filter(a + a));
  EXPECT_EQ(filter("keystroke(a) = keystroke(b)\n"), filter("keystroke(a) = keyDown(b); keyUp(b)\n"));
}

TEST_F(HotKeyRules, ActionsPostTheirEventsWithTheirData)
{
  struct Case
  {
    const char *m_rule;
    Seen m_onPress;
    Seen m_onRelease;
  };
  const Case cases[] = {
      {"keystroke(F5) = switchToScreen(notebook)", {"switchTo laptop"}, {}},
      {"keystroke(F5) = switchInDirection(down)", {"switchInDirection 4"}, {}},
      {"keystroke(F5) = switchToNextScreen", {"switchToNext"}, {}},
      {"keystroke(F5) = lockCursorToScreen(off); lockCursorToScreen", {"lock 0"}, {"lock 2"}},
      {"keystroke(F5) = keyboardBroadcast(on,notebook:desk); keyboardBroadcast(off,*)",
       {"broadcast 1 :desk:laptop:"},
       {"broadcast 0 *"}},
      {"keystroke(F5) = keystroke(Control+c,desk)",
       {"fakeInputBegin", "keyDown 0x63 mask=0x2 count=0 targets=:desk:", "fakeInputEnd"},
       {"fakeInputBegin", "keyUp 0x63 mask=0x2 count=0 targets=:desk:", "fakeInputEnd"}},
      {"keystroke(F5) = mousebutton(Shift+Alt+2)",
       {"keyDown 0xee06 mask=0x5 count=1 targets=", "buttonDown 2 mask=0x5"},
       {"keyDown 0xee07 mask=0x5 count=1 targets=", "buttonUp 2 mask=0x5"}},
      {"keystroke(F5) = mouseDown(3); mouseUp(3)", {"buttonDown 3 mask=0"}, {"buttonUp 3 mask=0"}},
  };
  KeyID f5 = 0;
  ASSERT_TRUE(brimlock::KeyMap::parseKey("F5", f5));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.m_rule);
    load(std::string(c.m_rule) + "\n");
    hotKey(true, f5, 0);
    EXPECT_EQ(m_server.take(), c.m_onPress);
    hotKey(false, f5, 0);
    EXPECT_EQ(m_server.take(), c.m_onRelease);
  }
}

TEST_F(HotKeyRules, KeyAndButtonActionsLendTheirOwnRecords)
{
  load("keystroke(F5) = keyDown(x), mouseDown(1)\n");
  const auto &rule = m_filter.getRule(0);
  const auto &key = dynamic_cast<const InputFilter::KeystrokeAction &>(rule.getAction(true, 0));
  const auto &button = dynamic_cast<const InputFilter::MouseButtonAction &>(rule.getAction(true, 1));

  KeyID f5 = 0;
  ASSERT_TRUE(brimlock::KeyMap::parseKey("F5", f5));
  hotKey(true, f5, 0);
  EXPECT_EQ(m_server.lastData(), &button.getInfo());
  EXPECT_NE(m_server.lastFlags() & Event::DontFreeData, 0u);
  hotKey(true, f5, 0);
  EXPECT_EQ(m_server.take().size(), 8u) << "the records are still there for a second run";
  EXPECT_EQ(key.getInfo()->m_key, static_cast<KeyID>('x'));
}

TEST_F(HotKeyRules, AnEmptyComputerInAConnectRuleSwitchesToTheComputerThatConnected)
{
  load("connect() = switchToScreen()\n");
  connected("laptop");
  EXPECT_EQ(m_server.take(), Seen{"switchTo laptop"});

  load("keystroke(F6) = switchToScreen()\n");
  KeyID f6 = 0;
  ASSERT_TRUE(brimlock::KeyMap::parseKey("F6", f6));
  hotKey(true, f6, 0);
  EXPECT_EQ(m_server.take(), Seen{"switchTo "});
}

TEST_F(HotKeyRules, TextsOfRulesBuiltInCode)
{
  InputFilter::Rule rule(new InputFilter::MouseButtonCondition(&m_events, 3, kShift | KeyModifierCapsLock));
  EXPECT_EQ(rule.format(), "mousebutton(Shift+3) = ;");
  rule.adoptAction(new InputFilter::KeyboardBroadcastAction(&m_events, ToggleMode::Toggle, {"*"}), true);
  rule.adoptAction(new InputFilter::SwitchInDirectionAction(&m_events, Direction::Up), false);
  rule.adoptAction(new InputFilter::RestartServer(&m_events), false);
  EXPECT_EQ(
      rule.format(),
      "mousebutton(Shift+3) = keyboardBroadcast(toggle,*); switchInDirection(up), restartServer(restart)");

  rule.replaceAction(new InputFilter::SwitchToComputerAction(&m_events, "desk"), false, 1);
  rule.removeAction(false, 0);
  EXPECT_EQ(rule.format(), "mousebutton(Shift+3) = keyboardBroadcast(toggle,*); switchToScreen(desk)");
  rule.replaceAction(nullptr, true, 0);
  EXPECT_EQ(rule.getNumActions(true), 0u);

  InputFilter::Rule copy(rule);
  rule.clear();
  EXPECT_EQ(rule.format(), "");
  EXPECT_EQ(copy.format(), "mousebutton(Shift+3) = ; switchToScreen(desk)");
  EXPECT_EQ(InputFilter::KeystrokeCondition(&m_events,
                                            std::unique_ptr<KeyInfo>(KeyInfo::alloc(',', kControl, 0, 0)))
                .format(),
            "keystroke(Control+\\u002c)");
}

// The restart action ends the core through its event loop, as any quit does.
class RestartAction : public ServerSettings
{
};

TEST_F(RestartAction, QuitsTheEventLoopWithExitCodeZero)
{
  EventQueue events;
  FakeHotKeyComputer computer;
  InputFilter filter(&events);
  InputFilter::Rule rule(new InputFilter::KeystrokeCondition(&events, 'r', kControl));
  rule.adoptAction(new InputFilter::RestartServer(&events), true);
  filter.addFilterRule(rule);
  filter.setPrimaryClient(&computer);

  bool laterEventSeen = false;
  int marker = 0;
  events.addHandler(EventTypes::ServerAppReloadConfig, &marker,
                    [&](const Event &) { laterEventSeen = true; });
  // Should the quit never come, end the loop with another code after a while.
  EventQueueTimer *guard = events.newOneShotTimer(30.0, nullptr);
  events.addHandler(EventTypes::Timer, guard, [&](const Event &) {
    events.addEvent(Event(EventTypes::Quit, nullptr, nullptr, 0, new ExitEventData(99)));
  });

  events.addEvent(Event(EventTypes::PrimaryHotKeyDown, computer.getEventTarget(),
                        HotKeyInfo::alloc(computer.idOf('r', kControl))));
  events.addEvent(Event(EventTypes::ServerAppReloadConfig, &marker));
  EXPECT_EQ(events.loop(), 0);
  EXPECT_TRUE(laterEventSeen) << "the quit is queued behind what was already posted";
  events.deleteTimer(guard);
  filter.setPrimaryClient(nullptr);
}

} // namespace
