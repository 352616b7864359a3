#pragma once

// Scalar types shared by every area of the platform layer.
//
// The layer under brimlock::macos::sys is the only way the macOS back end reaches the operating
// system. Each operation stands for one platform call and keeps its meaning: the same arguments,
// result codes (0 for success) and the numeric constants and bit masks the platform publishes,
// carried in plain C++ value types. Handles to platform objects are shared pointers to types the
// layer's implementation defines; holding one keeps the object alive (retain), dropping it
// releases it.

#include <cstdint>

namespace brimlock::macos::sys {

// Result of a Carbon or Core Foundation call; 0 is success.
using OSStatus = std::int32_t;
inline constexpr OSStatus kNoErr = 0;
inline constexpr OSStatus kParamErr = -50;

// A point in global display coordinates.
struct Point
{
  double x = 0;
  double y = 0;
};

} // namespace brimlock::macos::sys
