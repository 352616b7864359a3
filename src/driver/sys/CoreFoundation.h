#pragma once

// The few Core Foundation values the driver hands to the audio server or receives from it:
// UUIDs, strings, and their reference counting and equality.
//
// References are opaque pointers owned by reference count. A constant (from cfStringMakeConstant
// or cfUUIDGetConstantUUIDWithBytes) lives as long as the process; retaining and releasing it is
// allowed and balanced like any other reference. Releasing or comparing a null reference is a
// fault, as it is on the platform.

#include <array>
#include <cstdint>

namespace brimlock::audio::sys {

struct CFString;
struct CFUUID;
struct CFAllocator;
using CFTypeRef = const void *;
using CFStringRef = const CFString *;
using CFUUIDRef = const CFUUID *;
using CFAllocatorRef = const CFAllocator *;

// The sixteen bytes of a UUID in the order it is written.
struct CFUUIDBytes
{
  std::array<std::uint8_t, 16> bytes{};
};

// CFSTR: the constant string of a UTF-8 literal; the same text gives the same reference.
CFStringRef cfStringMakeConstant(const char *text);
// CFUUIDGetConstantUUIDWithBytes: the same bytes give the same reference.
CFUUIDRef cfUUIDGetConstantUUIDWithBytes(const CFUUIDBytes &bytes);
// CFUUIDCreateFromUUIDBytes: a new reference the caller releases.
CFUUIDRef cfUUIDCreateFromUUIDBytes(CFAllocatorRef allocator, const CFUUIDBytes &bytes);
// CFRetain, CFRelease.
CFTypeRef cfRetain(CFTypeRef object);
void cfRelease(CFTypeRef object);
// CFEqual: values of different types are never equal.
bool cfEqual(CFTypeRef a, CFTypeRef b);

} // namespace brimlock::audio::sys
