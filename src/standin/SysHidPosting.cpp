// The HID system service of the simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/HidPosting.h"

#include <set>

namespace brimlock::macos::sys {

namespace {

constexpr MachPort kMasterPort = 0xB00;
constexpr MachPort kTaskSelf = 0x103;
constexpr IoObject kHidSystemService = 0x2A03;
constexpr KernReturn kIOReturnBadArgument = static_cast<KernReturn>(0xE00002C2);
constexpr KernReturn kIOReturnUnsupported = static_cast<KernReturn>(0xE00002C7);
constexpr KernReturn kIOReturnNotAttached = static_cast<KernReturn>(0xE00002D8);

// Connections stay open for the life of the process, like the system's service connections;
// resetting the simulated computer does not close them.
std::set<IoConnect> g_connections;
IoConnect g_nextConnection = 0x5003;

} // namespace

KernReturn ioMasterPort(MachPort &masterPort)
{
  masterPort = kMasterPort;
  return kKernSuccess;
}

KernReturn ioServiceGetMatchingServices(MachPort masterPort, const std::string &serviceClass,
                                        std::vector<IoObject> &services)
{
  standin::LockedState state;
  services.clear();
  if (masterPort != kMasterPort) {
    return kIOReturnBadArgument;
  }
  if (serviceClass == "IOHIDSystem" && state->hidServiceAvailable) {
    services.push_back(kHidSystemService);
  }
  return kKernSuccess;
}

MachPort machTaskSelf()
{
  return kTaskSelf;
}

KernReturn ioServiceOpen(IoObject service, MachPort owningTask, std::uint32_t type, IoConnect &connect)
{
  standin::LockedState state;
  connect = 0;
  if (service != kHidSystemService || owningTask != kTaskSelf) {
    return kIOReturnBadArgument;
  }
  if (type != kIOHIDParamConnectType) {
    return kIOReturnUnsupported;
  }
  connect = g_nextConnection++;
  g_connections.insert(connect);
  return kKernSuccess;
}

KernReturn ioHIDPostEvent(IoConnect connect, std::uint32_t eventType, HidPoint,
                          const HidKeyboardEventData &data, std::uint32_t dataVersion,
                          std::uint32_t eventFlags, std::uint32_t options)
{
  standin::LockedState state;
  if (g_connections.count(connect) == 0 || dataVersion != kNXEventDataVersion) {
    return kIOReturnBadArgument;
  }
  if (!state->hidServiceAvailable) {
    return kIOReturnNotAttached;
  }
  if (state->hidPostResult != kKernSuccess) {
    return state->hidPostResult;
  }
  standin::PostedEvent posted;
  posted.path = standin::PostedEvent::Path::Hid;
  posted.type = eventType;
  posted.keyCode = data.keyCode;
  posted.flags = eventFlags;
  posted.options = options;
  state->record(posted);
  return kKernSuccess;
}

} // namespace brimlock::macos::sys
