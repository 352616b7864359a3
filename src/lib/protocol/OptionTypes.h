#pragma once

#include <cstdint>
#include <map>

namespace brimlock::server {

// The options travel from the server's layout to each client in "DSOP", so both ends share
// these codes; they keep the server's namespace, where the layout defines them.
//
// An option of the server layout: a code of four ASCII letters packed
// big-endian into 32 bits ("HART" is 0x48415254) and a signed 32-bit value.
// Booleans are 1 and 0, times are milliseconds.
using OptionCode = std::uint32_t;
using OptionValue = std::int32_t;
// One value per code, iterated in ascending code order: the order in which
// options travel to a client.
using ComputerOptions = std::map<OptionCode, OptionValue>;

constexpr OptionCode optionCode(const char (&letters)[5])
{
  return (static_cast<OptionCode>(static_cast<unsigned char>(letters[0])) << 24) |
         (static_cast<OptionCode>(static_cast<unsigned char>(letters[1])) << 16) |
         (static_cast<OptionCode>(static_cast<unsigned char>(letters[2])) << 8) |
         static_cast<OptionCode>(static_cast<unsigned char>(letters[3]));
}

// Options of one computer, taken from its settings.
inline constexpr OptionCode kOptionHalfDuplexCapsLock = optionCode("HDCL");
inline constexpr OptionCode kOptionHalfDuplexNumLock = optionCode("HDNL");
inline constexpr OptionCode kOptionHalfDuplexScrollLock = optionCode("HDSL");
inline constexpr OptionCode kOptionXTestXineramaUnaware = optionCode("XTXU");
inline constexpr OptionCode kOptionComputerSwitchCornerSize = optionCode("SSCS");
inline constexpr OptionCode kOptionComputerSwitchCorners = optionCode("SSCM");
inline constexpr OptionCode kOptionComputerWeakX11Focus = optionCode("SFOC");
inline constexpr OptionCode kOptionModifierMapForAlt = optionCode("MMFA");
inline constexpr OptionCode kOptionModifierMapForAltGr = optionCode("MMFG");
inline constexpr OptionCode kOptionModifierMapForControl = optionCode("MMFC");
inline constexpr OptionCode kOptionModifierMapForMeta = optionCode("MMFM");
inline constexpr OptionCode kOptionModifierMapForShift = optionCode("MMFS");
inline constexpr OptionCode kOptionModifierMapForSuper = optionCode("MMFR");

// Global options, taken from the server settings.
inline constexpr OptionCode kOptionHeartbeat = optionCode("HART");
inline constexpr OptionCode kOptionComputerSwitchDelay = optionCode("SSWT");
inline constexpr OptionCode kOptionComputerSwitchTwoTap = optionCode("SSTT");
inline constexpr OptionCode kOptionDefaultLockToComputerState = optionCode("LTSS");
inline constexpr OptionCode kOptionDisableLockToComputer = optionCode("DLTS");
inline constexpr OptionCode kOptionRelativeMouseMoves = optionCode("MDLT");
inline constexpr OptionCode kOptionWin32KeepForeground = optionCode("_KFW");
inline constexpr OptionCode kOptionClipboardSharing = optionCode("CLPS");
inline constexpr OptionCode kOptionClipboardSharingSize = optionCode("CLSZ");

// Bits of the value of kOptionComputerSwitchCorners.
inline constexpr OptionValue kCornerTopLeft = 0x1;
inline constexpr OptionValue kCornerTopRight = 0x2;
inline constexpr OptionValue kCornerBottomLeft = 0x4;
inline constexpr OptionValue kCornerBottomRight = 0x8;

} // namespace brimlock::server
