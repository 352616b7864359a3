#pragma once

// IOKit power management assertions.

#include <cstdint>
#include <string>

namespace brimlock::macos::sys {

using IOReturn = std::int32_t;
inline constexpr IOReturn kIOReturnSuccess = 0;
using IOPMAssertionID = std::uint32_t;

inline constexpr const char *kIOPMAssertionTypePreventUserIdleDisplaySleep = "PreventUserIdleDisplaySleep";
inline constexpr std::uint32_t kIOPMAssertionLevelOn = 255;

// IOPMAssertionCreateWithName.
IOReturn ioPMAssertionCreateWithName(const std::string &type, std::uint32_t level, const std::string &name,
                                     IOPMAssertionID &assertion);
// IOPMAssertionRelease.
IOReturn ioPMAssertionRelease(IOPMAssertionID assertion);

} // namespace brimlock::macos::sys
