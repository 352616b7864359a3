#pragma once

// The data objects of the events that the hotkey actions post to the server
// (ServerSwitchToComputer, ServerSwitchInDirection, ServerKeyboardBroadcast,
// ServerLockCursorToComputer) and of ServerComputerSwitched. The event queue
// deletes them after delivery. The server names them as its own nested types
// (Server::SwitchToComputerInfo, ...) with member aliases.

#include "runtime/EventData.h"
#include "server/Direction.h"

#include <cstdint>
#include <string>
#include <utility>

namespace brimlock::server {

// The state asked for by a lock or broadcast action.
enum class ToggleMode : std::int32_t { Off = 0, On = 1, Toggle = 2 };

class SwitchToComputerInfo : public EventData
{
public:
  explicit SwitchToComputerInfo(std::string name) : m_name(std::move(name)) {}

  const std::string &getName() const { return m_name; }

private:
  std::string m_name;
};

class SwitchInDirectionInfo : public EventData
{
public:
  explicit SwitchInDirectionInfo(Direction direction) : m_direction(direction) {}

  Direction getDirection() const { return m_direction; }

private:
  Direction m_direction;
};

class LockCursorToComputerInfo : public EventData
{
public:
  explicit LockCursorToComputerInfo(ToggleMode state) : m_state(state) {}

  ToggleMode getState() const { return m_state; }

private:
  ToggleMode m_state;
};

class KeyboardBroadcastInfo : public EventData
{
public:
  // targets: computer names in the joined form of the key records (":a:b:",
  // "*" or empty).
  KeyboardBroadcastInfo(ToggleMode state, std::string targets) : m_state(state), m_targets(std::move(targets))
  {
  }

  ToggleMode getState() const { return m_state; }
  const std::string &getTargets() const { return m_targets; }

private:
  ToggleMode m_state;
  std::string m_targets;
};

} // namespace brimlock::server
