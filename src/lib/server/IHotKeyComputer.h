#pragma once

#include "computer/KeyTypes.h"

#include <cstdint>

namespace brimlock::server {

// What the hotkey rules need of the server's own computer: the target under
// which its key, button, hot-key and connection events are posted, and its
// system hot keys. The server's own computer (PrimaryClient) implements it
// beside its client interface; its getEventTarget, registerHotKey and
// unregisterHotKey serve both.
class IHotKeyComputer
{
public:
  virtual ~IHotKeyComputer() = default;

  virtual void *getEventTarget() const = 0;
  // Returns the id that the hot key's events carry, 0 when it could not be registered.
  virtual std::uint32_t registerHotKey(KeyID key, KeyModifierMask mask) = 0;
  virtual void unregisterHotKey(std::uint32_t id) = 0;
};

} // namespace brimlock::server
