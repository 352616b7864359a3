#pragma once

// The Process Manager's application type of the current process (Dock icon and menu bar).

#include "platform/macos/sys/CoreTypes.h"

#include <cstdint>

namespace brimlock::macos::sys {

// ProcessApplicationTransformState values.
inline constexpr std::uint32_t kProcessTransformToForegroundApplication = 1;
inline constexpr std::uint32_t kProcessTransformToBackgroundApplication = 2;
inline constexpr std::uint32_t kProcessTransformToUIElementApplication = 4;

// TransformProcessType on kCurrentProcess.
OSStatus transformCurrentProcessType(std::uint32_t transformState);

} // namespace brimlock::macos::sys
