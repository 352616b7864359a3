#pragma once

#include "computer/ButtonInfo.h"
#include "computer/HotKeyInfo.h"
#include "computer/KeyInfo.h"
#include "runtime/IEventQueue.h"
#include "runtime/StringUtil.h"
#include "server/IHotKeyComputer.h"
#include "server/ServerEventData.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// The server's own computer as the hotkey rules see it: hands out hot-key ids
// from 1 on and remembers which are registered.
class FakeHotKeyComputer : public brimlock::server::IHotKeyComputer
{
public:
  void *getEventTarget() const override { return const_cast<FakeHotKeyComputer *>(this); }

  std::uint32_t registerHotKey(KeyID key, KeyModifierMask mask) override
  {
    const std::uint32_t id = m_nextId++;
    m_registered[id] = {key, mask};
    return id;
  }

  void unregisterHotKey(std::uint32_t id) override { m_registered.erase(id); }

  // The id of the registered hot key of key and mask, 0 when there is none.
  std::uint32_t idOf(KeyID key, KeyModifierMask mask) const
  {
    for (const auto &[id, hotKey] : m_registered) {
      if (hotKey == std::make_pair(key, mask)) {
        return id;
      }
    }
    return 0;
  }

  std::map<std::uint32_t, std::pair<KeyID, KeyModifierMask>> m_registered;

private:
  std::uint32_t m_nextId = 1;
};

// Stands where the server listens: records, as text, every event that reaches
// the filter's target, reading each payload while it is delivered.
class ServerRecorder
{
public:
  ServerRecorder(IEventQueue &events, void *filterTarget) : m_events(events), m_target(filterTarget)
  {
    using brimlock::EventTypes;
    for (EventTypes type :
         {EventTypes::KeyStateKeyDown, EventTypes::KeyStateKeyUp, EventTypes::KeyStateKeyRepeat,
          EventTypes::PrimaryButtonDown, EventTypes::PrimaryButtonUp, EventTypes::PrimaryHotKeyDown,
          EventTypes::PrimaryHotKeyUp, EventTypes::ServerComputerConnected,
          EventTypes::ServerSwitchToComputer, EventTypes::ServerToggleComputer,
          EventTypes::ServerSwitchInDirection, EventTypes::ServerKeyboardBroadcast,
          EventTypes::ServerLockCursorToComputer, EventTypes::PrimaryFakeInputBegin,
          EventTypes::PrimaryFakeInputEnd}) {
      events.addHandler(type, filterTarget, [this](const Event &event) { record(event); });
    }
  }
  ~ServerRecorder() { m_events.removeHandlers(m_target); }

  std::vector<std::string> take() { return std::exchange(m_seen, {}); }
  // The last event's flags and raw data.
  std::uint32_t lastFlags() const { return m_lastFlags; }
  const void *lastData() const { return m_lastData; }

private:
  void record(const Event &event)
  {
    using brimlock::EventTypes;
    using brimlock::string::sprintf;
    namespace server = brimlock::server;
    m_lastFlags = event.getFlags();
    m_lastData = event.getData();
    const void *data = event.getData();
    const EventData *object = event.getDataObject();
    switch (event.getType()) {
    case EventTypes::KeyStateKeyDown:
    case EventTypes::KeyStateKeyUp:
    case EventTypes::KeyStateKeyRepeat: {
      const auto *key = static_cast<const KeyInfo *>(data);
      const char *name = event.getType() == EventTypes::KeyStateKeyDown ? "keyDown"
                         : event.getType() == EventTypes::KeyStateKeyUp ? "keyUp"
                                                                        : "keyRepeat";
      m_seen.push_back(sprintf("%s %#x mask=%#x count=%d targets=%s", name, key->m_key, key->m_mask,
                               key->m_count, key->m_targets.c_str()));
      break;
    }
    case EventTypes::PrimaryButtonDown:
    case EventTypes::PrimaryButtonUp: {
      const auto *button = static_cast<const ButtonInfo *>(data);
      m_seen.push_back(sprintf("%s %d mask=%#x",
                               event.getType() == EventTypes::PrimaryButtonDown ? "buttonDown" : "buttonUp",
                               button->m_button, button->m_mask));
      break;
    }
    case EventTypes::PrimaryHotKeyDown:
    case EventTypes::PrimaryHotKeyUp:
      m_seen.push_back(sprintf("%s %u",
                               event.getType() == EventTypes::PrimaryHotKeyDown ? "hotKeyDown" : "hotKeyUp",
                               static_cast<const HotKeyInfo *>(data)->m_id));
      break;
    case EventTypes::ServerComputerConnected:
      m_seen.push_back("connected " + *static_cast<const std::string *>(data));
      break;
    case EventTypes::ServerSwitchToComputer:
      m_seen.push_back("switchTo " + dynamic_cast<const server::SwitchToComputerInfo &>(*object).getName());
      break;
    case EventTypes::ServerToggleComputer:
      m_seen.push_back("switchToNext");
      break;
    case EventTypes::ServerSwitchInDirection:
      m_seen.push_back(sprintf(
          "switchInDirection %d",
          static_cast<int>(dynamic_cast<const server::SwitchInDirectionInfo &>(*object).getDirection())));
      break;
    case EventTypes::ServerKeyboardBroadcast: {
      const auto &info = dynamic_cast<const server::KeyboardBroadcastInfo &>(*object);
      m_seen.push_back(
          sprintf("broadcast %d %s", static_cast<int>(info.getState()), info.getTargets().c_str()));
      break;
    }
    case EventTypes::ServerLockCursorToComputer:
      m_seen.push_back(sprintf(
          "lock %d",
          static_cast<int>(dynamic_cast<const server::LockCursorToComputerInfo &>(*object).getState())));
      break;
    case EventTypes::PrimaryFakeInputBegin:
      m_seen.push_back("fakeInputBegin");
      break;
    case EventTypes::PrimaryFakeInputEnd:
      m_seen.push_back("fakeInputEnd");
      break;
    default:
      m_seen.push_back("unexpected");
      break;
    }
  }

  IEventQueue &m_events;
  void *m_target;
  std::vector<std::string> m_seen;
  std::uint32_t m_lastFlags = 0;
  const void *m_lastData = nullptr;
};
