// Quartz mouse and scroll-wheel events of the simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/QuartzMouseEvents.h"

namespace brimlock::macos::sys {

EventRef cgEventCreateCopy(const EventRef &event)
{
  return event ? std::make_shared<QuartzEvent>(*event) : nullptr;
}

EventRef cgEventCreate()
{
  auto event = std::make_shared<QuartzEvent>();
  event->type = kCGEventNull;
  event->location = standin::LockedState()->system.cursor;
  return event;
}

Point cgEventGetLocation(const EventRef &event)
{
  return event ? event->location : Point{};
}

EventRef cgEventCreateMouseEvent(std::uint32_t type, Point location, std::int32_t button)
{
  auto event = std::make_shared<QuartzEvent>();
  event->type = type;
  event->location = location;
  event->integerFields[kCGMouseEventButtonNumber] = button;
  return event;
}

EventRef cgEventCreateScrollWheelEvent(std::uint32_t, std::int32_t wheel1, std::int32_t wheel2)
{
  auto event = std::make_shared<QuartzEvent>();
  event->type = kCGEventScrollWheel;
  event->location = standin::LockedState()->system.cursor;
  event->integerFields[kCGScrollWheelEventDeltaAxis1] = wheel1;
  event->integerFields[kCGScrollWheelEventDeltaAxis2] = wheel2;
  return event;
}

void cgEventSetIntegerValueField(const EventRef &event, std::uint32_t field, std::int64_t value)
{
  if (event) {
    event->integerFields[field] = value;
  }
}

double cgEventGetDoubleValueField(const EventRef &event, std::uint32_t field)
{
  if (!event) {
    return 0;
  }
  const auto found = event->doubleFields.find(field);
  return found == event->doubleFields.end() ? 0 : found->second;
}

void cgEventSetDoubleValueField(const EventRef &event, std::uint32_t field, double value)
{
  if (event) {
    event->doubleFields[field] = value;
  }
}

void cgSetLocalEventsSuppressionInterval(double seconds)
{
  standin::LockedState()->system.suppressionInterval = seconds;
}

std::int32_t cgSetLocalEventsFilterDuringSuppressionState(std::uint32_t filter, std::uint32_t state)
{
  standin::LockedState()->system.suppressionFilters[state] = filter;
  return 0;
}

std::uint32_t cgEventSourceCounterForEventType(std::uint32_t, std::uint32_t eventType)
{
  standin::LockedState state;
  const auto found = state->system.eventCounters.find(eventType);
  return found == state->system.eventCounters.end() ? 0 : found->second;
}

std::uint32_t getCurrentButtonState()
{
  return standin::LockedState()->system.buttonState;
}

} // namespace brimlock::macos::sys

namespace brimlock::standin {

void SimulatedComputer::setMouseButtonsDown(std::uint32_t buttons)
{
  LockedState()->system.buttonState = buttons;
}

void SimulatedComputer::setEventCounter(std::uint32_t eventType, std::uint32_t count)
{
  LockedState()->system.eventCounters[eventType] = count;
}

} // namespace brimlock::standin
