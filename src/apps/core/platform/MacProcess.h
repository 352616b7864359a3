#pragma once

#include <cstdint>

// The core's thin layer over the macOS process services: one function per platform call, with
// the platform's meaning and constants. On this machine it is served by a stand-in.
namespace brimlock::core::sys {

// ProcessApplicationTransformState values.
inline constexpr std::uint32_t kProcessTransformToForegroundApplication = 1;
inline constexpr std::uint32_t kProcessTransformToBackgroundApplication = 2;
inline constexpr std::uint32_t kProcessTransformToUIElementApplication = 4;

// TransformProcessType on the current process: 0 on success, else the platform's error status.
std::int32_t transformCurrentProcessType(std::uint32_t transformState);

} // namespace brimlock::core::sys
