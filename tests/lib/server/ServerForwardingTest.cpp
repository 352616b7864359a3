// Keys, buttons, wheel, hotkey actions and clipboards on their way from the
// server's computer to the others.
#include "ServerHarness.h"

#include "computer/KeyInfo.h"
#include "protocol/OptionTypes.h"
#include "server/ClipboardEventInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

using brimlock::EventTypes;
using brimlock::server::Direction;
using brimlock::server::ToggleMode;
namespace opt = brimlock::server;

namespace {

using Calls = std::vector<std::string>;

class Forwarding : public ServerHarness
{
protected:
  void start()
  {
    declare("a");
    declare("b");
    declare("c");
    link("s", Direction::Right, "a");
    startServer();
    m_server->setLanguages({[] {
                              return std::vector<std::string>{"en", "de"};
                            },
                            [] { return std::string("de"); }});
    m_a = connect("a");
    m_b = connect("b");
    m_c = connect("c");
  }

  void key(EventTypes type, KeyID id, KeyButton button, const KeyInfo::Names &targets = {})
  {
    Event event(type, m_config.getInputFilter(), KeyInfo::alloc(id, 0, button, 1, targets),
                Event::DeliverImmediately);
    event.setDataRelease(Event::deleteObject<KeyInfo>);
    m_events.addEvent(event);
  }

  void broadcast(ToggleMode state, const std::string &targets)
  {
    action(EventTypes::ServerKeyboardBroadcast, new Server::KeyboardBroadcastInfo(state, targets));
  }

  SimulatedClient *m_a = nullptr;
  SimulatedClient *m_b = nullptr;
  SimulatedClient *m_c = nullptr;
};

TEST_F(Forwarding, KeysGoToTheActiveComputerWithTheServersLanguage)
{
  start();
  moveOnServer(1919, 540);
  m_a->takeCalls();
  key(EventTypes::KeyStateKeyDown, 'x', 7);
  key(EventTypes::KeyStateKeyRepeat, 'x', 7);
  key(EventTypes::KeyStateKeyUp, 'x', 7);
  EXPECT_EQ(m_a->takeCalls(), (Calls{"keyDown 120 7 de", "keyRepeat 120 1", "keyUp 120 7"}));
  EXPECT_EQ(m_b->takeCalls(), Calls{});
}

TEST_F(Forwarding, BroadcastKeysReachTheListedComputersOnly)
{
  start();
  broadcast(ToggleMode::On, ":a:c:");
  key(EventTypes::KeyStateKeyDown, 'x', 7);
  key(EventTypes::KeyStateKeyUp, 'x', 7);
  EXPECT_EQ(m_a->takeCalls(), (Calls{"keyDown 120 7 de", "keyUp 120 7"}));
  EXPECT_EQ(m_b->takeCalls(), Calls{});
  EXPECT_EQ(m_c->takeCalls(), (Calls{"keyDown 120 7 de", "keyUp 120 7"}));
}

TEST_F(Forwarding, AKeyPressedWhileBroadcastingIsReleasedWhereverItWasPressed)
{
  start();
  broadcast(ToggleMode::On, "");
  key(EventTypes::KeyStateKeyDown, 'x', 7);
  broadcast(ToggleMode::Off, "");
  key(EventTypes::KeyStateKeyUp, 'x', 7);

  for (SimulatedClient *client : {m_a, m_b, m_c}) {
    EXPECT_EQ(client->takeCalls(), (Calls{"keyDown 120 7 de", "keyUp 120 7"})) << client->getName();
  }
  key(EventTypes::KeyStateKeyDown, 'y', 8);
  key(EventTypes::KeyStateKeyUp, 'y', 8);
  EXPECT_EQ(m_a->takeCalls(), Calls{}) << "the next key goes to the active computer (s) alone";
}

TEST_F(Forwarding, AKeyWithItsOwnTargetsIgnoresBroadcasting)
{
  start();
  key(EventTypes::KeyStateKeyDown, 'x', 7, {"b"});
  key(EventTypes::KeyStateKeyUp, 'x', 7, {"b"});
  EXPECT_EQ(m_b->takeCalls(), (Calls{"keyDown 120 7 de", "keyUp 120 7"}));
  EXPECT_EQ(m_a->takeCalls(), Calls{});
}

TEST_F(Forwarding, BroadcastingTogglesAndLogsOnlyChanges)
{
  start();
  broadcast(ToggleMode::Toggle, ":b:");
  key(EventTypes::KeyStateKeyDown, 'x', 7);
  key(EventTypes::KeyStateKeyUp, 'x', 7);
  EXPECT_EQ(m_b->takeCalls().size(), 2u);
  broadcast(ToggleMode::Toggle, ":b:");
  key(EventTypes::KeyStateKeyDown, 'x', 7);
  key(EventTypes::KeyStateKeyUp, 'x', 7);
  EXPECT_EQ(m_b->takeCalls(), Calls{});
}

TEST_F(Forwarding, ButtonsAndWheelGoToTheActiveComputerOnly)
{
  start();
  broadcast(ToggleMode::On, "*");
  moveOnServer(1919, 540);
  m_a->takeCalls();
  m_events.addEvent(Event(EventTypes::PrimaryButtonDown, m_config.getInputFilter(), ButtonInfo::alloc(1, 0)));
  m_events.addEvent(Event(EventTypes::PrimaryButtonUp, m_config.getInputFilter(), ButtonInfo::alloc(1, 0)));
  m_events.addEvent(Event(EventTypes::PrimaryWheel, m_platform, WheelInfo::alloc(0, -120)));
  m_events.dispatchAll();
  EXPECT_EQ(m_a->takeCalls(), (Calls{"mouseDown 1", "mouseUp 1", "wheel 0,-120"}));
  EXPECT_EQ(m_b->takeCalls(), Calls{});
}

TEST_F(Forwarding, HotkeyActionsSwitchByNameDirectionAndOrder)
{
  start();
  action(EventTypes::ServerSwitchToComputer, new Server::SwitchToComputerInfo("b"));
  EXPECT_EQ(activeName(), "b");
  action(EventTypes::ServerSwitchToComputer, new Server::SwitchToComputerInfo("nobody"));
  EXPECT_EQ(activeName(), "b");
  action(EventTypes::ServerToggleComputer, nullptr);
  EXPECT_EQ(activeName(), "c");
  action(EventTypes::ServerToggleComputer, nullptr);
  EXPECT_EQ(activeName(), "s") << "s follows c in byte order";
  action(EventTypes::ServerSwitchInDirection, new Server::SwitchInDirectionInfo(Direction::Right));
  EXPECT_EQ(activeName(), "a");
  action(EventTypes::ServerSwitchInDirection, new Server::SwitchInDirectionInfo(Direction::Up));
  EXPECT_EQ(activeName(), "a");
}

TEST_F(Forwarding, AJumpReturnsToTheStoredPosition)
{
  start();
  moveOnServer(300, 200);
  action(EventTypes::ServerSwitchToComputer, new Server::SwitchToComputerInfo("b"));
  m_platform->takeCalls();
  action(EventTypes::ServerSwitchToComputer, new Server::SwitchToComputerInfo("s"));
  EXPECT_EQ(m_platform->takeCalls().front(), "warp 300,200");
}

class Clipboards : public Forwarding
{
protected:
  void post(EventTypes type, BaseClientProxy *from, ClipboardID id, uint32_t seqNum)
  {
    auto *info = static_cast<ClipboardEventInfo *>(std::malloc(sizeof(ClipboardEventInfo)));
    info->m_id = id;
    info->m_sequenceNumber = seqNum;
    m_events.addEvent(Event(type, from->getEventTarget(), info));
    m_events.dispatchAll();
  }
  static std::string text(const Clipboard &clipboard)
  {
    clipboard.open(0);
    std::string content = clipboard.get(IClipboard::kText);
    clipboard.close();
    return content;
  }
  std::string serverText(ClipboardID id) const { return text(m_server->getClipboardInfo(id).m_clipboard); }
};

TEST_F(Clipboards, TheOwnersContentReachesTheActiveComputer)
{
  start();
  action(EventTypes::ServerSwitchToComputer, new Server::SwitchToComputerInfo("a"));
  m_b->setText(0, "from b");
  post(EventTypes::ClipboardGrabbed, m_b, 0, 1);
  post(EventTypes::ClipboardChanged, m_b, 0, 1);
  EXPECT_EQ(serverText(0), "from b");
  EXPECT_EQ(text(m_a->m_received[0]), "from b");
}

TEST_F(Clipboards, OnlyTheOwnerMayFillTheClipboard)
{
  start();
  m_platform->setText(0, "server text");
  m_c->setText(0, "stolen");
  post(EventTypes::ClipboardChanged, m_c, 0, 5);
  EXPECT_EQ(serverText(0), "");
  EXPECT_EQ(m_platform->takeCalls(), Calls{});
}

TEST_F(Clipboards, NothingIsAcceptedWhileSharingIsOff)
{
  option(opt::kOptionClipboardSharing, 0);
  start();
  m_b->setText(0, "from b");
  post(EventTypes::ClipboardGrabbed, m_b, 0, 1);
  post(EventTypes::ClipboardChanged, m_b, 0, 1);
  EXPECT_EQ(m_server->getClipboardInfo(0).m_clipboardOwner, "s");
  EXPECT_EQ(serverText(0), "");
}

TEST_F(Clipboards, AnOlderGrabIsIgnored)
{
  start();
  post(EventTypes::ClipboardGrabbed, m_b, 0, 5);
  post(EventTypes::ClipboardGrabbed, m_c, 0, 4);
  EXPECT_EQ(m_server->getClipboardInfo(0).m_clipboardOwner, "b");
}

TEST_F(Clipboards, ContentAboveTheLimitIsNotSpread)
{
  option(opt::kOptionClipboardSharingSize, 1);
  start();
  action(EventTypes::ServerSwitchToComputer, new Server::SwitchToComputerInfo("a"));
  post(EventTypes::ClipboardGrabbed, m_b, 0, 1);
  m_a->takeCalls();
  m_b->setText(0, std::string(2000, 'x'));
  post(EventTypes::ClipboardChanged, m_b, 0, 1);
  EXPECT_EQ(m_a->takeCalls(), Calls{});
}

TEST_F(Clipboards, LeavingTheOwnComputerSendsItsClipboard)
{
  start();
  m_platform->setText(0, "local");
  moveOnServer(1919, 540);
  EXPECT_EQ(text(m_a->m_received[0]), "local");
}

} // namespace
