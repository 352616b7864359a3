// System power notifications of the simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/SystemPower.h"

namespace brimlock::macos::sys {

namespace {

constexpr IoConnect kRootPowerPort = 0x2A03;
constexpr IoObject kNotifier = 0x2A07;
constexpr IOReturn kIOReturnError = static_cast<IOReturn>(0xE00002BC);

} // namespace

IoConnect ioRegisterForSystemPower(void *refcon, NotificationPortRef &port, PowerCallback callback,
                                   IoObject &notifier)
{
  standin::LockedState state;
  if (state->system.powerRegistrationFails || callback == nullptr) {
    return 0;
  }
  port = std::make_shared<NotificationPort>();
  port->callback = callback;
  port->refcon = refcon;
  state->system.powerPort = port;
  state->system.rootPowerPort = kRootPowerPort;
  notifier = kNotifier;
  return kRootPowerPort;
}

IOReturn ioDeregisterForSystemPower(IoObject &notifier)
{
  standin::LockedState state;
  if (notifier != kNotifier || !state->system.powerPort) {
    return kIOReturnError;
  }
  state->system.powerPort.reset();
  state->system.rootPowerPort = 0;
  notifier = 0;
  return kIOReturnSuccess;
}

RunLoopSourceRef ioNotificationPortGetRunLoopSource(const NotificationPortRef &port)
{
  return port ? port->source : nullptr;
}

void ioNotificationPortDestroy(const NotificationPortRef &) {}

IOReturn ioAllowPowerChange(IoConnect rootPort, std::intptr_t notificationID)
{
  standin::LockedState state;
  if (rootPort == 0 || rootPort != state->system.rootPowerPort) {
    return kIOReturnError;
  }
  state->system.allowedPowerChanges.push_back(notificationID);
  return kIOReturnSuccess;
}

IOReturn ioPMAssertionDeclareUserActivity(const std::string &name, std::uint32_t, IOPMAssertionID &assertion)
{
  standin::LockedState state;
  if (state->assertionsRefused) {
    return kIOReturnError;
  }
  ++state->system.userActivityCount;
  if (state->keepRecord) {
    state->system.userActivity.push_back(name);
  }
  if (assertion == 0) {
    assertion = static_cast<IOPMAssertionID>(0x100 + state->system.userActivityCount);
  }
  return kIOReturnSuccess;
}

} // namespace brimlock::macos::sys

namespace brimlock::standin {

namespace {

std::intptr_t sendPowerMessage(std::uint32_t message)
{
  std::shared_ptr<macos::sys::NotificationPort> port;
  std::shared_ptr<macos::sys::RunLoop> loop;
  std::intptr_t id = 0;
  {
    LockedState state;
    port = state->system.powerPort;
    if (!port || !port->source->valid) {
      return 0;
    }
    loop = port->source->loop.lock();
    if (!loop) {
      return 0;
    }
    id = ++state->system.nextPowerNotification;
  }
  loop->fire([port, message, id] { port->callback(port->refcon, 0, message, id); });
  return id;
}

} // namespace

void SimulatedComputer::setPowerRegistrationFails(bool fails)
{
  LockedState()->system.powerRegistrationFails = fails;
}

bool SimulatedComputer::powerNotificationsRegistered() const
{
  LockedState state;
  return state->system.powerPort && state->system.powerPort->source->loop.lock() != nullptr;
}

std::intptr_t SimulatedComputer::systemWillSleep()
{
  return sendPowerMessage(macos::sys::kIOMessageSystemWillSleep);
}

std::intptr_t SimulatedComputer::systemDidWake()
{
  return sendPowerMessage(macos::sys::kIOMessageSystemHasPoweredOn);
}

std::vector<std::intptr_t> SimulatedComputer::allowedPowerChanges() const
{
  return LockedState()->system.allowedPowerChanges;
}

std::vector<std::string> SimulatedComputer::userActivityDeclarations() const
{
  return LockedState()->system.userActivity;
}

} // namespace brimlock::standin
