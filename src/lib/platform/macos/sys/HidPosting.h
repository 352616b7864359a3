#pragma once

// Posting keyboard events through the HID system service of IOKit.

#include <cstdint>
#include <string>
#include <vector>

namespace brimlock::macos::sys {

using KernReturn = std::int32_t;
inline constexpr KernReturn kKernSuccess = 0;
using MachPort = std::uint32_t;
using IoObject = std::uint32_t;
using IoConnect = std::uint32_t;

// The connection type of the HID parameter interface.
inline constexpr std::uint32_t kIOHIDParamConnectType = 1;
// Event record version of ioHIDPostEvent.
inline constexpr std::uint32_t kNXEventDataVersion = 2;
// Posting option: the event's flags become the global modifier flags.
inline constexpr std::uint32_t kIOHIDSetGlobalEventFlags = 1;
// Event types of the HID system.
inline constexpr std::uint32_t kNXKeyDown = 10;
inline constexpr std::uint32_t kNXKeyUp = 11;
inline constexpr std::uint32_t kNXFlagsChanged = 12;

// The keyboard part of the platform's event-data record (48 bytes, all other fields zero).
struct HidKeyboardEventData
{
  std::uint16_t keyCode = 0;
};

struct HidPoint
{
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// IOMasterPort.
KernReturn ioMasterPort(MachPort &masterPort);
// IOServiceGetMatchingServices on IOServiceMatching(serviceClass): every matching service.
KernReturn ioServiceGetMatchingServices(MachPort masterPort, const std::string &serviceClass,
                                        std::vector<IoObject> &services);
// mach_task_self.
MachPort machTaskSelf();
// IOServiceOpen.
KernReturn ioServiceOpen(IoObject service, MachPort owningTask, std::uint32_t type, IoConnect &connect);
// IOHIDPostEvent.
KernReturn ioHIDPostEvent(IoConnect connect, std::uint32_t eventType, HidPoint location,
                          const HidKeyboardEventData &data, std::uint32_t dataVersion,
                          std::uint32_t eventFlags, std::uint32_t options);

} // namespace brimlock::macos::sys
