#pragma once

// Carbon system-wide hot keys.

#include "platform/macos/sys/CoreTypes.h"

#include <cstdint>

namespace brimlock::macos::sys {

struct CarbonHotKey;
using EventHotKeyRef = CarbonHotKey *;

struct EventHotKeyID
{
  std::uint32_t signature = 0;
  std::uint32_t id = 0;
};

inline constexpr OSStatus kEventHotKeyExistsErr = -9878;

// RegisterEventHotKey on GetApplicationEventTarget; the reference is set on success only.
OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyID hotKeyID,
                             std::uint32_t options, EventHotKeyRef &hotKeyRef);
// UnregisterEventHotKey.
OSStatus unregisterEventHotKey(EventHotKeyRef hotKeyRef);

} // namespace brimlock::macos::sys
