#pragma once

// Quartz display services: the active displays and their bounds, reconfiguration callbacks, and
// the cursor (visibility, warping, association with the mouse).
//
// Reconfiguration callbacks run on the thread that runs the process's main run loop.

#include "platform/macos/sys/CoreTypes.h"

#include <cstdint>

namespace brimlock::macos::sys {

using CGError = std::int32_t;
inline constexpr CGError kCGErrorSuccess = 0;
inline constexpr CGError kCGErrorFailure = 1000;
inline constexpr CGError kCGErrorIllegalArgument = 1001;

using DisplayID = std::uint32_t;

struct Rect
{
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Reconfiguration flags.
inline constexpr std::uint32_t kCGDisplayBeginConfigurationFlag = 0x1;
inline constexpr std::uint32_t kCGDisplayMovedFlag = 0x2;
inline constexpr std::uint32_t kCGDisplaySetMainFlag = 0x4;
inline constexpr std::uint32_t kCGDisplaySetModeFlag = 0x8;
inline constexpr std::uint32_t kCGDisplayAddFlag = 0x10;
inline constexpr std::uint32_t kCGDisplayRemoveFlag = 0x20;
inline constexpr std::uint32_t kCGDisplayEnabledFlag = 0x100;
inline constexpr std::uint32_t kCGDisplayDisabledFlag = 0x200;
inline constexpr std::uint32_t kCGDisplayMirrorFlag = 0x400;
inline constexpr std::uint32_t kCGDisplayUnMirrorFlag = 0x800;
inline constexpr std::uint32_t kCGDisplayDesktopShapeChangedFlag = 0x1000;

using DisplayReconfigurationCallback = void (*)(DisplayID display, std::uint32_t flags, void *userInfo);

// CGGetActiveDisplayList: with a null list only the count is written.
CGError cgGetActiveDisplayList(std::uint32_t maxDisplays, DisplayID *displays, std::uint32_t &count);
// CGGetDisplaysWithPoint, likewise.
CGError cgGetDisplaysWithPoint(Point point, std::uint32_t maxDisplays, DisplayID *displays,
                               std::uint32_t &count);
// CGMainDisplayID.
DisplayID cgMainDisplayID();
// CGDisplayBounds; the zero rectangle for an unknown display.
Rect cgDisplayBounds(DisplayID display);
// CGDisplayRegisterReconfigurationCallback and CGDisplayRemoveReconfigurationCallback.
CGError cgDisplayRegisterReconfigurationCallback(DisplayReconfigurationCallback callback, void *userInfo);
CGError cgDisplayRemoveReconfigurationCallback(DisplayReconfigurationCallback callback, void *userInfo);

// CGDisplayShowCursor and CGDisplayHideCursor.
CGError cgDisplayShowCursor(DisplayID display);
CGError cgDisplayHideCursor(DisplayID display);
// CGCursorIsVisible.
bool cgCursorIsVisible();
// CGAssociateMouseAndMouseCursorPosition.
CGError cgAssociateMouseAndMouseCursorPosition(bool connected);
// CGWarpMouseCursorPosition.
CGError cgWarpMouseCursorPosition(Point point);
// CGSSetConnectionProperty (CGSMainConnectionID, CGSMainConnectionID, "SetsCursorInBackground",
// kCFBooleanTrue or kCFBooleanFalse).
CGError cgsSetSetsCursorInBackground(bool value);

} // namespace brimlock::macos::sys
