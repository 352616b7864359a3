#pragma once

// The keyboard state as Carbon reports it: current modifiers and the keys held down.

#include <array>
#include <cstdint>

namespace brimlock::macos::sys {

// Carbon modifier bits.
inline constexpr std::uint32_t kCmdKey = 0x0100;
inline constexpr std::uint32_t kShiftKey = 0x0200;
inline constexpr std::uint32_t kAlphaLock = 0x0400;
inline constexpr std::uint32_t kOptionKey = 0x0800;
inline constexpr std::uint32_t kControlKey = 0x1000;
inline constexpr std::uint32_t kNumLockKey = 0x10000;

// GetCurrentKeyModifiers.
std::uint32_t getCurrentKeyModifiers();

// GetKeys: one bit per virtual key, key k in byte k / 8 at bit k % 8 (least significant first).
using KeyBitmap = std::array<std::uint8_t, 16>;
void getKeys(KeyBitmap &keys);

} // namespace brimlock::macos::sys
