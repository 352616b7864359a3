#pragma once

// The simulated Core Foundation values behind driver/sys/CoreFoundation.h, and what tests and the
// plug-in host need beyond the driver's calls: making strings, reading them, and watching
// reference counts.
//
// Like the platform's, a constant lives for the whole process and an object made by a create
// call is freed by its last release. A release below zero, or a release or comparison of null,
// aborts with a message: those are faults of the caller.

#include "driver/sys/CoreFoundation.h"

#include <cstddef>
#include <string>

namespace brimlock::standin::cf {

// CFStringCreateWithCString: a new string the caller releases.
brimlock::audio::sys::CFStringRef createString(const std::string &text);
bool isString(brimlock::audio::sys::CFTypeRef object);
// The text of a string; std::invalid_argument for anything else.
std::string stringText(brimlock::audio::sys::CFTypeRef object);
// CFGetRetainCount; constants count their retains and releases too.
long retainCount(brimlock::audio::sys::CFTypeRef object);
// How many objects made by create calls are alive.
std::size_t liveObjects();
// How many calls of driver/sys/CoreFoundation.h were made so far, by anyone.
std::size_t callCount();

} // namespace brimlock::standin::cf
