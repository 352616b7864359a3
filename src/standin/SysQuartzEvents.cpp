// Quartz events and AppKit's system-defined events of the simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/AppKitFacts.h"
#include "platform/macos/sys/QuartzEvents.h"
#include "platform/macos/sys/QuartzMouseEvents.h"

#include <stdexcept>

namespace brimlock::macos::sys {

namespace {

const QuartzEvent &systemDefined(const EventRef &event)
{
  if (!event || event->type != kNSSystemDefined) {
    throw std::logic_error("NSInternalInconsistencyException: subtype and data are only valid for "
                           "system-defined events");
  }
  return *event;
}

} // namespace

EventRef cgEventCreateKeyboardEvent(std::uint16_t virtualKey, bool keyDown)
{
  if (standin::LockedState()->keyboardEventCreationFails) {
    return nullptr;
  }
  auto event = std::make_shared<QuartzEvent>();
  event->type = keyDown ? kCGEventKeyDown : kCGEventKeyUp;
  event->integerFields[kCGKeyboardEventKeycode] = virtualKey;
  return event;
}

std::uint32_t cgEventGetType(const EventRef &event)
{
  return event ? event->type : 0;
}

std::uint64_t cgEventGetFlags(const EventRef &event)
{
  return event ? event->flags : 0;
}

void cgEventSetFlags(const EventRef &event, std::uint64_t flags)
{
  if (event) {
    event->flags = flags;
  }
}

std::int64_t cgEventGetIntegerValueField(const EventRef &event, std::uint32_t field)
{
  if (!event) {
    return 0;
  }
  const auto found = event->integerFields.find(field);
  return found == event->integerFields.end() ? 0 : found->second;
}

void cgEventPost(std::uint32_t, const EventRef &event)
{
  if (!event) {
    return;
  }
  standin::PostedEvent posted;
  posted.path = standin::PostedEvent::Path::Quartz;
  posted.type = event->type;
  posted.keyCode = static_cast<std::uint16_t>(cgEventGetIntegerValueField(event, kCGKeyboardEventKeycode));
  posted.flags = event->flags;
  posted.subtype = event->subtype;
  posted.data1 = event->data1;
  posted.data2 = event->data2;
  posted.x = event->location.x;
  posted.y = event->location.y;
  posted.button = cgEventGetIntegerValueField(event, kCGMouseEventButtonNumber);
  posted.clickState = cgEventGetIntegerValueField(event, kCGMouseEventClickState);
  posted.eventNumber = cgEventGetIntegerValueField(event, kCGMouseEventNumber);
  posted.deltaX = cgEventGetIntegerValueField(event, kCGMouseEventDeltaX);
  posted.deltaY = cgEventGetIntegerValueField(event, kCGMouseEventDeltaY);
  posted.doubleDeltaX = cgEventGetDoubleValueField(event, kCGMouseEventDeltaX);
  posted.doubleDeltaY = cgEventGetDoubleValueField(event, kCGMouseEventDeltaY);
  posted.wheel1 = cgEventGetIntegerValueField(event, kCGScrollWheelEventDeltaAxis1);
  posted.wheel2 = cgEventGetIntegerValueField(event, kCGScrollWheelEventDeltaAxis2);
  standin::LockedState()->record(posted);
}

EventRef nsEventOtherEvent(std::uint32_t type, Point location, std::uint64_t modifierFlags, double,
                           std::int64_t, std::int16_t subtype, std::int64_t data1, std::int64_t data2)
{
  if (type != kNSSystemDefined) {
    return nullptr;
  }
  auto event = std::make_shared<QuartzEvent>();
  event->type = type;
  event->location = location;
  event->flags = modifierFlags;
  event->subtype = subtype;
  event->data1 = data1;
  event->data2 = data2;
  return event;
}

std::int16_t nsEventSubtype(const EventRef &event)
{
  return systemDefined(event).subtype;
}

std::int64_t nsEventData1(const EventRef &event)
{
  return systemDefined(event).data1;
}

std::string hostProductType()
{
  return "macos";
}

} // namespace brimlock::macos::sys
