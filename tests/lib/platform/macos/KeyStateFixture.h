#pragma once

#include "platform/macos/OSXKeyState.h"

#include "lib/computer/LogCapture.h"
#include "standin/SimulatorReset.h"
#include "support/RecordingEventQueue.h"

#include <gtest/gtest.h>

#include <vector>

// The macOS key state on the simulated Mac, with the key map it fills open to the test and its
// log lines captured.
class KeyStateFixture : public ::testing::Test
{
protected:
  // Opens the injection step to the tests.
  class TestKeyState : public OSXKeyState
  {
  public:
    using OSXKeyState::fakeKey;
    using OSXKeyState::OSXKeyState;
  };

  // The ways the key map types the key in the group.
  std::vector<brimlock::KeyMap::KeyItem> entries(KeyID key, std::int32_t group)
  {
    struct Wanted
    {
      KeyID key;
      std::int32_t group;
      std::vector<brimlock::KeyMap::KeyItem> items;
    } wanted{key, group, {}};
    m_keyMap.foreachKey(
        [](KeyID id, std::int32_t itemGroup, brimlock::KeyMap::KeyItem &item, void *context) {
          auto *found = static_cast<Wanted *>(context);
          if (id == found->key && itemGroup == found->group) {
            found->items.push_back(item);
          }
        },
        &wanted);
    return wanted.items;
  }

  brimlock::standin::SimulatedComputer &m_mac = brimlock::standin::SimulatedComputer::instance();
  LogCapture m_log;
  RecordingEventQueue m_events;
  brimlock::KeyMap m_keyMap;
  // Language sync on: group switches planned for a key are performed.
  TestKeyState m_keyState{&m_events, m_keyMap, {}, true};
};
