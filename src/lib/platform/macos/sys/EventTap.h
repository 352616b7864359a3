#pragma once

// Quartz event taps and Core Foundation run loops.
//
// A tap's callback runs on the thread whose run loop holds the tap's source, while that loop
// runs. Run-loop references may be used from any thread.

#include "platform/macos/sys/QuartzEvents.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace brimlock::macos::sys {

struct EventTap;
struct RunLoop;
struct RunLoopSource;
using MachPortRef = std::shared_ptr<EventTap>;
using RunLoopRef = std::shared_ptr<RunLoop>;
using RunLoopSourceRef = std::shared_ptr<RunLoopSource>;
using EventTapProxy = void *;

inline constexpr std::uint32_t kCGHeadInsertEventTap = 0;
inline constexpr std::uint32_t kCGEventTapOptionDefault = 0;
inline constexpr std::uint64_t kCGEventMaskForAllEvents = ~std::uint64_t{0};

// Returns the event to pass it on, or null to swallow it.
using EventTapCallback = EventRef (*)(EventTapProxy proxy, std::uint32_t type, const EventRef &event,
                                      void *userInfo);

// CGEventTapCreate; null when the tap cannot be made (for one, without accessibility trust).
MachPortRef cgEventTapCreate(std::uint32_t tap, std::uint32_t place, std::uint32_t options,
                             std::uint64_t eventsOfInterest, EventTapCallback callback, void *userInfo);
// CGEventTapEnable and CGEventTapIsEnabled.
void cgEventTapEnable(const MachPortRef &tap, bool enable);
bool cgEventTapIsEnabled(const MachPortRef &tap);
// CFMachPortInvalidate.
void cfMachPortInvalidate(const MachPortRef &tap);
// CFMachPortCreateRunLoopSource; null on failure.
RunLoopSourceRef cfMachPortCreateRunLoopSource(const MachPortRef &tap);

// CFRunLoopGetCurrent.
RunLoopRef cfRunLoopGetCurrent();
// CFRunLoopAddSource and CFRunLoopRemoveSource (default or common modes alike).
void cfRunLoopAddSource(const RunLoopRef &loop, const RunLoopSourceRef &source);
void cfRunLoopRemoveSource(const RunLoopRef &loop, const RunLoopSourceRef &source);
// CFRunLoopSourceInvalidate.
void cfRunLoopSourceInvalidate(const RunLoopSourceRef &source);
// CFRunLoopRun: runs the calling thread's loop until CFRunLoopStop. A stop given while the loop
// is not running is lost.
void cfRunLoopRun();
// CFRunLoopStop.
void cfRunLoopStop(const RunLoopRef &loop);
// CFRunLoopPerformBlock: the block runs on the loop's thread the next time the loop runs.
void cfRunLoopPerformBlock(const RunLoopRef &loop, std::function<void()> block);
// CFRunLoopWakeUp.
void cfRunLoopWakeUp(const RunLoopRef &loop);

} // namespace brimlock::macos::sys
