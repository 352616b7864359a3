#pragma once

// AppKit and Foundation: system-defined events (media keys) and facts about the host.

#include "platform/macos/sys/QuartzEvents.h"

#include <cstdint>
#include <string>

namespace brimlock::macos::sys {

// NSEvent otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:
// data2: without a context, returned as its Quartz event (the event's CGEvent); null when the event
// cannot be made.
EventRef nsEventOtherEvent(std::uint32_t type, Point location, std::uint64_t modifierFlags, double timestamp,
                           std::int64_t windowNumber, std::int16_t subtype, std::int64_t data1,
                           std::int64_t data2);

// NSEvent eventWithCGEvent: followed by subtype or data1. Like AppKit, these throw
// std::logic_error for an event that is not system-defined (type 14): ask the type first.
std::int16_t nsEventSubtype(const EventRef &event);
std::int64_t nsEventData1(const EventRef &event);

// The operating system's product type as Qt names it ("macos").
std::string hostProductType();

} // namespace brimlock::macos::sys
