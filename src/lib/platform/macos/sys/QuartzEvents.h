#pragma once

// Quartz events: reading captured events, making keyboard events and posting them.

#include "platform/macos/sys/CoreTypes.h"

#include <cstdint>
#include <memory>

namespace brimlock::macos::sys {

// A Quartz event (CGEventRef).
struct QuartzEvent;
using EventRef = std::shared_ptr<QuartzEvent>;

// Event types.
inline constexpr std::uint32_t kCGEventKeyDown = 10;
inline constexpr std::uint32_t kCGEventKeyUp = 11;
inline constexpr std::uint32_t kCGEventFlagsChanged = 12;
inline constexpr std::uint32_t kNSSystemDefined = 14;

// Integer fields of keyboard events.
inline constexpr std::uint32_t kCGKeyboardEventAutorepeat = 8;
inline constexpr std::uint32_t kCGKeyboardEventKeycode = 9;

// Modifier flags of an event.
inline constexpr std::uint64_t kCGEventFlagMaskAlphaShift = 0x10000;
inline constexpr std::uint64_t kCGEventFlagMaskShift = 0x20000;
inline constexpr std::uint64_t kCGEventFlagMaskControl = 0x40000;
inline constexpr std::uint64_t kCGEventFlagMaskAlternate = 0x80000;
inline constexpr std::uint64_t kCGEventFlagMaskCommand = 0x100000;
inline constexpr std::uint64_t kCGEventFlagMaskNumericPad = 0x200000;
// Device-dependent flag bits: which side's key holds a modifier.
inline constexpr std::uint64_t kNXDeviceLeftControlKeyMask = 0x1;
inline constexpr std::uint64_t kNXDeviceLeftShiftKeyMask = 0x2;
inline constexpr std::uint64_t kNXDeviceRightShiftKeyMask = 0x4;
inline constexpr std::uint64_t kNXDeviceLeftCommandKeyMask = 0x8;
inline constexpr std::uint64_t kNXDeviceRightCommandKeyMask = 0x10;
inline constexpr std::uint64_t kNXDeviceLeftAlternateKeyMask = 0x20;
inline constexpr std::uint64_t kNXDeviceRightAlternateKeyMask = 0x40;
inline constexpr std::uint64_t kNXDeviceRightControlKeyMask = 0x2000;

// Where an event is posted.
inline constexpr std::uint32_t kCGHIDEventTap = 0;

// CGEventCreateKeyboardEvent without an event source; null when it cannot be made.
EventRef cgEventCreateKeyboardEvent(std::uint16_t virtualKey, bool keyDown);
// CGEventGetType.
std::uint32_t cgEventGetType(const EventRef &event);
// CGEventGetFlags and CGEventSetFlags.
std::uint64_t cgEventGetFlags(const EventRef &event);
void cgEventSetFlags(const EventRef &event, std::uint64_t flags);
// CGEventGetIntegerValueField.
std::int64_t cgEventGetIntegerValueField(const EventRef &event, std::uint32_t field);
// CGEventPost.
void cgEventPost(std::uint32_t tapLocation, const EventRef &event);

} // namespace brimlock::macos::sys
