#pragma once

// IOKit system power notifications (sleep and wake) and the declaration of user activity.
//
// The power callback runs on the thread whose run loop holds the notification port's source.

#include "platform/macos/sys/EventTap.h"
#include "platform/macos/sys/HidPosting.h"
#include "platform/macos/sys/Power.h"

#include <cstdint>
#include <string>

namespace brimlock::macos::sys {

struct NotificationPort;
using NotificationPortRef = std::shared_ptr<NotificationPort>;

inline constexpr std::uint32_t kIOMessageSystemWillSleep = 0xE0000280;
inline constexpr std::uint32_t kIOMessageSystemHasPoweredOn = 0xE0000300;
inline constexpr std::uint32_t kIOPMUserActiveLocal = 0;

using PowerCallback = void (*)(void *refcon, IoObject service, std::uint32_t messageType,
                               std::intptr_t messageArgument);

// IORegisterForSystemPower: the root power port, 0 on failure.
IoConnect ioRegisterForSystemPower(void *refcon, NotificationPortRef &port, PowerCallback callback,
                                   IoObject &notifier);
// IODeregisterForSystemPower.
IOReturn ioDeregisterForSystemPower(IoObject &notifier);
// IONotificationPortGetRunLoopSource.
RunLoopSourceRef ioNotificationPortGetRunLoopSource(const NotificationPortRef &port);
// IONotificationPortDestroy.
void ioNotificationPortDestroy(const NotificationPortRef &port);
// IOAllowPowerChange.
IOReturn ioAllowPowerChange(IoConnect rootPort, std::intptr_t notificationID);
// IOPMAssertionDeclareUserActivity.
IOReturn ioPMAssertionDeclareUserActivity(const std::string &name, std::uint32_t userType,
                                          IOPMAssertionID &assertion);

} // namespace brimlock::macos::sys
