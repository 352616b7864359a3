// Accessibility, secure input, the I/O registry, the user session and preferences of the
// simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/SessionFacts.h"

#include <algorithm>
#include <cstring>

namespace brimlock::macos::sys {

bool axIsProcessTrusted()
{
  return standin::LockedState()->system.trusted;
}

bool isSecureEventInputEnabled()
{
  return standin::LockedState()->system.secureInput;
}

int procName(int pid, char *buffer, std::uint32_t size)
{
  standin::LockedState state;
  const auto found = state->system.processNames.find(pid);
  if (found == state->system.processNames.end() || size == 0) {
    return 0;
  }
  const std::size_t length = std::min<std::size_t>(found->second.size(), size - 1);
  std::memcpy(buffer, found->second.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

KernReturn ioMainPort(MachPort &mainPort)
{
  mainPort = 0x0B03;
  return kKernSuccess;
}

RegistryEntryRef ioRegistryEntryFromPath(MachPort, const std::string &path)
{
  if (path != "IOService:/") {
    return nullptr;
  }
  // The root's parent in the service plane is the registry root, which carries the console users.
  auto registryRoot = std::make_shared<RegistryEntry>();
  if (const auto &users = standin::LockedState()->system.consoleUsers) {
    registryRoot->properties["IOConsoleUsers"] = *users;
  }
  auto serviceRoot = std::make_shared<RegistryEntry>();
  serviceRoot->parent = registryRoot;
  return serviceRoot;
}

KernReturn ioRegistryEntryGetParentEntry(const RegistryEntryRef &entry, const std::string &plane,
                                         RegistryEntryRef &parent)
{
  if (!entry || plane != "IOService" || !entry->parent) {
    return 0x10000003; // not found
  }
  parent = entry->parent;
  return kKernSuccess;
}

std::shared_ptr<const PropertyValue> ioRegistryEntrySearchCFProperty(const RegistryEntryRef &entry,
                                                                     const std::string &plane,
                                                                     const std::string &key,
                                                                     std::uint32_t options)
{
  if (plane != "IOService") {
    return nullptr;
  }
  for (RegistryEntryRef at = entry; at; at = (options & kIORegistryIterateParents) ? at->parent : nullptr) {
    const auto found = at->properties.find(key);
    if (found != at->properties.end()) {
      return std::make_shared<PropertyValue>(found->second);
    }
  }
  return nullptr;
}

double nsEventDoubleClickInterval()
{
  return standin::LockedState()->system.doubleClickInterval;
}

int operatingSystemMajorVersion()
{
  return standin::LockedState()->system.osMajorVersion;
}

std::shared_ptr<const PropertyValue> cfPreferencesCopyAnyApplicationValue(const std::string &key)
{
  standin::LockedState state;
  const auto found = state->system.preferences.find(key);
  if (found == state->system.preferences.end()) {
    return nullptr;
  }
  return std::make_shared<PropertyValue>(found->second);
}

} // namespace brimlock::macos::sys

namespace brimlock::standin {

void SimulatedComputer::setAccessibilityTrusted(bool trusted)
{
  LockedState()->system.trusted = trusted;
}

void SimulatedComputer::setSecureInput(bool enabled, std::optional<int> pid)
{
  LockedState state;
  state->system.secureInput = enabled;
  state->system.consoleUsers.reset();
  if (pid) {
    macos::sys::PropertyValue number;
    number.numberType = macos::sys::kCFNumberSInt32Type;
    number.number = *pid;
    macos::sys::PropertyValue user;
    user.kind = macos::sys::PropertyValue::Kind::Dictionary;
    user.dictionary["kCGSSessionSecureInputPID"] = number;
    macos::sys::PropertyValue users;
    users.kind = macos::sys::PropertyValue::Kind::Array;
    users.array.push_back(user);
    state->system.consoleUsers = users;
  }
}

void SimulatedComputer::setConsoleUsersProperty(std::optional<macos::sys::PropertyValue> value)
{
  LockedState()->system.consoleUsers = std::move(value);
}

void SimulatedComputer::setProcessName(int pid, const std::string &name)
{
  LockedState()->system.processNames[pid] = name;
}

void SimulatedComputer::setDoubleClickInterval(double seconds)
{
  LockedState()->system.doubleClickInterval = seconds;
}

void SimulatedComputer::setOperatingSystemMajorVersion(int major)
{
  LockedState()->system.osMajorVersion = major;
}

void SimulatedComputer::setPreference(const std::string &key, std::optional<macos::sys::PropertyValue> value)
{
  LockedState state;
  if (value) {
    state->system.preferences[key] = *value;
  } else {
    state->system.preferences.erase(key);
  }
}

void SimulatedComputer::queueUserSessionEvent(std::uint32_t kind)
{
  LockedState()->applicationEvents.push_back({macos::sys::kEventClassSystem, kind, std::nullopt});
}

} // namespace brimlock::standin
