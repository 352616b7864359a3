#pragma once

#include <cstdint>

// Holds the power assertion that keeps the display (and with it the system) from sleeping while
// the user is idle. Used on the core thread.
class OSXPowerManager
{
public:
  OSXPowerManager() = default;
  OSXPowerManager(const OSXPowerManager &) = delete;
  OSXPowerManager &operator=(const OSXPowerManager &) = delete;
  // Releases a held assertion.
  ~OSXPowerManager();

  // Takes the assertion unless one is held; a refusal is logged and the program runs on.
  void disableSleep();

private:
  std::uint32_t m_assertion = 0;
};
