#pragma once

// Quartz mouse and scroll-wheel events: creating, reading and writing them, the local-event
// suppression settings, the HID system's event counters and Carbon's mouse-button state.

#include "platform/macos/sys/CoreTypes.h"
#include "platform/macos/sys/QuartzEvents.h"

#include <cstdint>

namespace brimlock::macos::sys {

// Event types.
inline constexpr std::uint32_t kCGEventNull = 0;
inline constexpr std::uint32_t kCGEventLeftMouseDown = 1;
inline constexpr std::uint32_t kCGEventLeftMouseUp = 2;
inline constexpr std::uint32_t kCGEventRightMouseDown = 3;
inline constexpr std::uint32_t kCGEventRightMouseUp = 4;
inline constexpr std::uint32_t kCGEventMouseMoved = 5;
inline constexpr std::uint32_t kCGEventLeftMouseDragged = 6;
inline constexpr std::uint32_t kCGEventRightMouseDragged = 7;
inline constexpr std::uint32_t kCGEventScrollWheel = 22;
inline constexpr std::uint32_t kCGEventOtherMouseDown = 25;
inline constexpr std::uint32_t kCGEventOtherMouseUp = 26;
inline constexpr std::uint32_t kCGEventOtherMouseDragged = 27;
inline constexpr std::uint32_t kCGEventTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr std::uint32_t kCGEventTapDisabledByUserInput = 0xFFFFFFFF;

// Integer and double fields.
inline constexpr std::uint32_t kCGMouseEventNumber = 0;
inline constexpr std::uint32_t kCGMouseEventClickState = 1;
inline constexpr std::uint32_t kCGMouseEventButtonNumber = 3;
inline constexpr std::uint32_t kCGMouseEventDeltaX = 4;
inline constexpr std::uint32_t kCGMouseEventDeltaY = 5;
inline constexpr std::uint32_t kCGScrollWheelEventDeltaAxis1 = 11;
inline constexpr std::uint32_t kCGScrollWheelEventDeltaAxis2 = 12;

inline constexpr std::uint32_t kCGScrollEventUnitLine = 1;

// Local-event filters and suppression states.
inline constexpr std::uint32_t kCGEventFilterMaskPermitLocalMouseEvents = 1;
inline constexpr std::uint32_t kCGEventFilterMaskPermitLocalKeyboardEvents = 2;
inline constexpr std::uint32_t kCGEventFilterMaskPermitSystemDefinedEvents = 4;
inline constexpr std::uint32_t kCGEventSuppressionStateSuppressionInterval = 0;
inline constexpr std::uint32_t kCGEventSuppressionStateRemoteMouseDrag = 1;

inline constexpr std::uint32_t kCGEventSourceStateHIDSystemState = 1;

// CGEventCreateCopy.
EventRef cgEventCreateCopy(const EventRef &event);
// CGEventCreate without a source: an event at the current cursor location.
EventRef cgEventCreate();
// CGEventGetLocation.
Point cgEventGetLocation(const EventRef &event);
// CGEventCreateMouseEvent without a source; null when it cannot be made.
EventRef cgEventCreateMouseEvent(std::uint32_t type, Point location, std::int32_t button);
// CGEventCreateScrollWheelEvent without a source, two wheels.
EventRef cgEventCreateScrollWheelEvent(std::uint32_t units, std::int32_t wheel1, std::int32_t wheel2);
// CGEventSetIntegerValueField, CGEventGetDoubleValueField and CGEventSetDoubleValueField.
void cgEventSetIntegerValueField(const EventRef &event, std::uint32_t field, std::int64_t value);
double cgEventGetDoubleValueField(const EventRef &event, std::uint32_t field);
void cgEventSetDoubleValueField(const EventRef &event, std::uint32_t field, double value);
// CGSetLocalEventsSuppressionInterval.
void cgSetLocalEventsSuppressionInterval(double seconds);
// CGSetLocalEventsFilterDuringSuppressionState.
std::int32_t cgSetLocalEventsFilterDuringSuppressionState(std::uint32_t filter, std::uint32_t state);
// CGEventSourceCounterForEventType.
std::uint32_t cgEventSourceCounterForEventType(std::uint32_t stateID, std::uint32_t eventType);
// Carbon GetCurrentButtonState: bit n set while mouse button n + 1 is down.
std::uint32_t getCurrentButtonState();

} // namespace brimlock::macos::sys
