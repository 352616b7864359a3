#pragma once

// Text Input Sources, the current keyboard type and Unicode key translation.
//
// The Text Input Source calls are not safe to run concurrently in one process: the core holds
// its one mutex around each of them. Key translation (ucKeyTranslate) and the keyboard type may
// be called from any thread.

#include "platform/macos/sys/CoreTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brimlock::macos::sys {

// A keyboard layout or input method. The layout data read from a source stays valid while a
// handle to the source is held.
struct InputSource;
using InputSourceRef = std::shared_ptr<const InputSource>;

// Unicode key layout data as the platform stores it; only ucKeyTranslate reads it.
struct KeyLayoutData;

// Value of the category property of keyboard layouts and keyboard input methods.
inline constexpr const char *kTISCategoryKeyboardInputSource = "TISCategoryKeyboardInputSource";

// Properties a source list is filtered by; an unset property matches every source.
struct InputSourceFilter
{
  std::optional<std::string> category;
  std::optional<std::string> inputSourceID;
};

// TISCreateInputSourceList: the sources matching the filter in the system's order, only the
// enabled ones unless includeAllInstalled. Empty optional when the system cannot make the list.
std::optional<std::vector<InputSourceRef>> tisCreateInputSourceList(const InputSourceFilter &filter,
                                                                    bool includeAllInstalled);
// TISCopyCurrentKeyboardInputSource (null when there is none).
InputSourceRef tisCopyCurrentKeyboardInputSource();
// TISCopyCurrentKeyboardLayoutInputSource (null when there is none).
InputSourceRef tisCopyCurrentKeyboardLayoutInputSource();
// TISCopyCurrentASCIICapableKeyboardLayoutInputSource (null when there is none).
InputSourceRef tisCopyCurrentASCIICapableKeyboardLayoutInputSource();
// TISSelectInputSource; 0 on success.
OSStatus tisSelectInputSource(const InputSourceRef &source);

// TISGetInputSourceProperty for the properties the back end reads. A property the source does
// not have reads as empty (or null).
std::optional<std::string> tisGetInputSourceID(const InputSourceRef &source);
std::vector<std::string> tisGetInputSourceLanguages(const InputSourceRef &source);
const KeyLayoutData *tisGetUnicodeKeyLayoutData(const InputSourceRef &source);
std::optional<bool> tisGetInputSourceIsSelectCapable(const InputSourceRef &source);

// LMGetKbdType: the type of the keyboard last used.
std::uint8_t lmGetKbdType();

// Key actions of ucKeyTranslate.
inline constexpr std::uint16_t kUCKeyActionDown = 0;
inline constexpr std::uint16_t kUCKeyActionUp = 1;
inline constexpr std::uint16_t kUCKeyActionAutoKey = 2;
inline constexpr std::uint16_t kUCKeyActionDisplay = 3;
// Translation option: dead keys produce their own character instead of a dead-key state.
inline constexpr std::uint32_t kUCKeyTranslateNoDeadKeysMask = 1;
inline constexpr OSStatus kUCOutputBufferTooSmall = -25340;

// UCKeyTranslate. modifierKeyState is the Carbon modifier mask shifted right by 8 (bit 0
// Command, 1 Shift, 2 Caps Lock, 3 Option, 4 Control). deadKeyState carries a pending dead key
// from one call to the next (0: none). Writes at most maxStringLength UTF-16 units to
// unicodeString and their number to actualStringLength.
OSStatus ucKeyTranslate(const KeyLayoutData *layout, std::uint16_t virtualKeyCode, std::uint16_t keyAction,
                        std::uint32_t modifierKeyState, std::uint32_t keyboardType,
                        std::uint32_t keyTranslateOptions, std::uint32_t &deadKeyState,
                        std::size_t maxStringLength, std::size_t &actualStringLength,
                        char16_t *unicodeString);

} // namespace brimlock::macos::sys
