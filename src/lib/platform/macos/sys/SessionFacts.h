#pragma once

// What the back end asks of the session and the user's preferences: accessibility trust, secure
// keyboard input and the I/O registry entry naming its holder, user-session events, the
// double-click interval, the system's version and the scroll-wheel preference.

#include "platform/macos/sys/CoreTypes.h"
#include "platform/macos/sys/HidPosting.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brimlock::macos::sys {

// Carbon user-session events, delivered to application event handlers.
inline constexpr std::uint32_t kEventClassSystem = 0x6D616373; // 'macs'
inline constexpr std::uint32_t kEventSystemUserSessionActivated = 10;
inline constexpr std::uint32_t kEventSystemUserSessionDeactivated = 11;

// AXIsProcessTrusted.
bool axIsProcessTrusted();
// IsSecureEventInputEnabled.
bool isSecureEventInputEnabled();
// proc_name into a buffer of that size; the name's length, 0 when the pid is unknown.
int procName(int pid, char *buffer, std::uint32_t size);

// A Core Foundation property-list value as the registry returns it.
struct PropertyValue
{
  enum class Kind { Number, String, Array, Dictionary };
  Kind kind = Kind::Number;
  std::int32_t numberType = 0; // CFNumberType of a number
  std::int64_t number = 0;     // integer types
  double real = 0;             // kCFNumberFloat64Type
  std::string text;
  std::vector<PropertyValue> array;
  std::map<std::string, PropertyValue> dictionary;
};
inline constexpr std::int32_t kCFNumberSInt32Type = 3;
inline constexpr std::int32_t kCFNumberSInt64Type = 4;
inline constexpr std::int32_t kCFNumberFloat64Type = 6;

struct RegistryEntry;
using RegistryEntryRef = std::shared_ptr<const RegistryEntry>;
inline constexpr std::uint32_t kIORegistryIterateRecursively = 1;
inline constexpr std::uint32_t kIORegistryIterateParents = 2;

// IOMainPort.
KernReturn ioMainPort(MachPort &mainPort);
// IORegistryEntryFromPath; null when there is none.
RegistryEntryRef ioRegistryEntryFromPath(MachPort mainPort, const std::string &path);
// IORegistryEntryGetParentEntry.
KernReturn ioRegistryEntryGetParentEntry(const RegistryEntryRef &entry, const std::string &plane,
                                         RegistryEntryRef &parent);
// IORegistryEntrySearchCFProperty; null when not found.
std::shared_ptr<const PropertyValue> ioRegistryEntrySearchCFProperty(const RegistryEntryRef &entry,
                                                                     const std::string &plane,
                                                                     const std::string &key,
                                                                     std::uint32_t options);

// NSEvent doubleClickInterval, in seconds.
double nsEventDoubleClickInterval();
// The major version of the operating system (NSProcessInfo operatingSystemVersion).
int operatingSystemMajorVersion();

// CFPreferencesCopyValue (key, kCFPreferencesAnyApplication, kCFPreferencesCurrentUser,
// kCFPreferencesAnyHost); null when absent.
std::shared_ptr<const PropertyValue> cfPreferencesCopyAnyApplicationValue(const std::string &key);

} // namespace brimlock::macos::sys
