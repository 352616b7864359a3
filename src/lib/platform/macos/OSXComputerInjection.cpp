// Injection of mouse buttons, motion and wheel (client), and the cursor (both sides).

#include "platform/macos/OSXComputer.h"

#include "platform/macos/OSXKeyState.h"
#include "platform/macos/sys/QuartzMouseEvents.h"
#include "platform/macos/sys/SessionFacts.h"
#include "runtime/Arch.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cmath>

namespace sys = brimlock::macos::sys;
using brimlock::log;

namespace {

enum EMouseButtonState { kMouseButtonUp = 0, kMouseButtonDragged = 1, kMouseButtonDown = 2 };

constexpr double kDoubleClickDistance = 1.4143135623730951;
constexpr int kMouseEventNumberMajorVersion = 27;

// ButtonID to mac button index for injection, -1 for none.
int macButtonIndex(ButtonID button)
{
  switch (button) {
  case kButtonLeft:
    return 0;
  case kButtonMiddle:
    return 2;
  case kButtonRight:
    return 1;
  case 4:
    return 3;
  case 5:
    return 4;
  default:
    return -1;
  }
}

} // namespace

void OSXComputer::MouseButtonState::set(std::uint32_t index, bool down)
{
  if (down) {
    m_bits |= 1U << index;
  } else {
    m_bits &= ~(1U << index);
  }
}

int OSXComputer::MouseButtonState::getFirstButtonDown() const
{
  for (int index = 0; index < 6; ++index) {
    if (test(static_cast<std::uint32_t>(index))) {
      return index;
    }
  }
  return -1;
}

void OSXComputer::constructMouseButtonEventMap()
{
  for (std::size_t index = 0; index < m_buttonEventTypes.size(); ++index) {
    auto &types = m_buttonEventTypes[index];
    if (index == 0) {
      types = {{kMouseButtonUp, sys::kCGEventLeftMouseUp},
               {kMouseButtonDragged, sys::kCGEventLeftMouseDragged},
               {kMouseButtonDown, sys::kCGEventLeftMouseDown}};
    } else if (index == 1) {
      types = {{kMouseButtonUp, sys::kCGEventRightMouseUp},
               {kMouseButtonDragged, sys::kCGEventRightMouseDragged},
               {kMouseButtonDown, sys::kCGEventRightMouseDown}};
    } else {
      types = {{kMouseButtonUp, sys::kCGEventOtherMouseUp},
               {kMouseButtonDragged, sys::kCGEventOtherMouseDragged},
               {kMouseButtonDown, sys::kCGEventOtherMouseDown}};
    }
  }
}

void OSXComputer::setCursor(std::int32_t x, std::int32_t y) const
{
  m_cursor =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

void OSXComputer::cursor(std::int32_t &x, std::int32_t &y) const
{
  const std::uint64_t packed = m_cursor.load();
  x = static_cast<std::int32_t>(static_cast<std::uint32_t>(packed >> 32));
  y = static_cast<std::int32_t>(static_cast<std::uint32_t>(packed));
}

void OSXComputer::getCursorPos(int32_t &x, int32_t &y) const
{
  const sys::Point location = sys::cgEventGetLocation(sys::cgEventCreate());
  x = static_cast<int32_t>(location.x);
  y = static_cast<int32_t>(location.y);
  setCursor(x, y);
  m_cursorKnown = true;
}

void OSXComputer::fakeMouseButton(ButtonID id, bool press)
{
  const int index = macButtonIndex(id);
  if (index < 0) {
    return;
  }
  std::int32_t x = 0;
  std::int32_t y = 0;
  if (!m_cursorKnown) {
    getCursorPos(x, y);
  }
  cursor(x, y);
  const double interval = sys::nsEventDoubleClickInterval();
  if (press) {
    const double now = Arch::time();
    const double distance = std::sqrt(static_cast<double>(x - m_clickOriginX) * (x - m_clickOriginX) +
                                      static_cast<double>(y - m_clickOriginY) * (y - m_clickOriginY));
    if (now - m_lastClickTime <= interval && distance <= kDoubleClickDistance) {
      ++m_clickCount;
    } else {
      m_clickCount = 1;
    }
    m_lastClickTime = now;
  }
  if (m_clickCount == 1) {
    m_clickOriginX = x;
    m_clickOriginY = y;
  }
  log("%z5faking mouse button id: %d press: %s", index, press ? "pressed" : "released");
  const std::uint32_t type =
      m_buttonEventTypes[static_cast<std::size_t>(index)].at(press ? kMouseButtonDown : kMouseButtonUp);
  const sys::EventRef event =
      sys::cgEventCreateMouseEvent(type, {static_cast<double>(x), static_cast<double>(y)}, index);
  if (!event) {
    return;
  }
  if (sys::operatingSystemMajorVersion() >= kMouseEventNumberMajorVersion) {
    if (press) {
      if (m_mouseEventNumber == 0) {
        m_mouseEventNumber = sys::cgEventSourceCounterForEventType(sys::kCGEventSourceStateHIDSystemState,
                                                                   sys::kCGEventLeftMouseDown) +
                             sys::cgEventSourceCounterForEventType(sys::kCGEventSourceStateHIDSystemState,
                                                                   sys::kCGEventRightMouseDown) +
                             sys::cgEventSourceCounterForEventType(sys::kCGEventSourceStateHIDSystemState,
                                                                   sys::kCGEventOtherMouseDown);
      }
      ++m_mouseEventNumber;
    }
    sys::cgEventSetIntegerValueField(event, sys::kCGMouseEventNumber, m_mouseEventNumber);
  }
  sys::cgEventSetIntegerValueField(event, sys::kCGMouseEventClickState, m_clickCount);
  sys::cgEventSetFlags(event, m_keyState->getModifierStateAsOSXFlags());
  m_buttonState.set(static_cast<std::uint32_t>(index), press);
  sys::cgEventPost(sys::kCGHIDEventTap, event);
}

void OSXComputer::postMouseEvent(sys::Point &point) const
{
  std::int32_t cursorX = 0;
  std::int32_t cursorY = 0;
  cursor(cursorX, cursorY);
  std::uint32_t count = 0;
  sys::DisplayID display = 0;
  if (sys::cgGetDisplaysWithPoint(point, 1, &display, count) != sys::kCGErrorSuccess || count == 0) {
    const sys::Point known{static_cast<double>(cursorX), static_cast<double>(cursorY)};
    if (sys::cgGetDisplaysWithPoint(known, 1, &display, count) == sys::kCGErrorSuccess && count > 0) {
      const sys::Rect bounds = sys::cgDisplayBounds(display);
      point.x = std::clamp(point.x, bounds.x, bounds.x + bounds.width - 1);
      point.y = std::clamp(point.y, bounds.y, bounds.y + bounds.height - 1);
    }
  }
  sys::EventRef event;
  const int button = m_buttonState.getFirstButtonDown();
  if (button >= 0) {
    event = sys::cgEventCreateMouseEvent(
        m_buttonEventTypes[static_cast<std::size_t>(button)].at(kMouseButtonDragged), point, button);
    if (event && sys::operatingSystemMajorVersion() >= kMouseEventNumberMajorVersion) {
      sys::cgEventSetIntegerValueField(event, sys::kCGMouseEventNumber, m_mouseEventNumber);
    }
  } else {
    event = sys::cgEventCreateMouseEvent(sys::kCGEventMouseMoved, point, -1);
  }
  if (!event) {
    return;
  }
  sys::cgEventSetIntegerValueField(event, sys::kCGMouseEventClickState, m_clickCount);
  sys::cgEventSetFlags(event, m_keyState->getModifierStateAsOSXFlags());
  const std::int64_t dx = static_cast<std::int64_t>(point.x) - cursorX;
  const std::int64_t dy = static_cast<std::int64_t>(point.y) - cursorY;
  sys::cgEventSetIntegerValueField(event, sys::kCGMouseEventDeltaX, dx);
  sys::cgEventSetIntegerValueField(event, sys::kCGMouseEventDeltaY, dy);
  sys::cgEventSetDoubleValueField(event, sys::kCGMouseEventDeltaX, static_cast<double>(dx));
  sys::cgEventSetDoubleValueField(event, sys::kCGMouseEventDeltaY, static_cast<double>(dy));
  sys::cgEventPost(sys::kCGHIDEventTap, event);
}

void OSXComputer::fakeMouseMove(int32_t x, int32_t y)
{
  sys::Point point{static_cast<double>(x), static_cast<double>(y)};
  postMouseEvent(point);
  setCursor(static_cast<std::int32_t>(point.x), static_cast<std::int32_t>(point.y));
  m_cursorKnown = true;
}

void OSXComputer::fakeMouseRelativeMove(int32_t dx, int32_t dy) const
{
  sys::Point location = sys::cgEventGetLocation(sys::cgEventCreate());
  setCursor(static_cast<std::int32_t>(location.x), static_cast<std::int32_t>(location.y));
  location.x += dx;
  location.y += dy;
  postMouseEvent(location);
  m_cursorKnown = false;
}

std::int32_t OSXComputer::scrollLines(double &carry, std::int32_t delta, bool invert, double scale) const
{
  const double bounded = std::clamp(delta, -kMaxWheelDelta, kMaxWheelDelta);
  carry += bounded / 120.0 * (invert ? -scale : scale);
  const double lines = std::trunc(carry);
  carry -= lines;
  return static_cast<std::int32_t>(lines);
}

void OSXComputer::fakeMouseWheel(Coordinate delta) const
{
  if (delta.x == 0 && delta.y == 0) {
    return;
  }
  const std::int32_t vertical = scrollLines(m_wheelCarry[1], delta.y, invertYScroll(), yScrollScale());
  const std::int32_t horizontal = scrollLines(m_wheelCarry[0], delta.x, invertXScroll(), xScrollScale());
  if (vertical == 0 && horizontal == 0) {
    return;
  }
  const sys::EventRef event =
      sys::cgEventCreateScrollWheelEvent(sys::kCGScrollEventUnitLine, vertical, horizontal);
  if (!event) {
    return;
  }
  sys::cgEventSetFlags(event, m_keyState->getModifierStateAsOSXFlags());
  sys::cgEventPost(sys::kCGHIDEventTap, event);
}

void OSXComputer::warpCursor(int32_t x, int32_t y)
{
  if (m_tapRunLoop && std::this_thread::get_id() != m_tapThreadId) {
    sys::cfRunLoopPerformBlock(m_tapRunLoop, [this, x, y] { warpCursor(x, y); });
    sys::cfRunLoopWakeUp(m_tapRunLoop);
    return;
  }
  sys::cgWarpMouseCursorPosition({static_cast<double>(x), static_cast<double>(y)});
  setCursor(x, y);
  m_cursorKnown = true;
}

void OSXComputer::showCursor()
{
  log("%z4showing cursor");
  sys::cgsSetSetsCursorInBackground(true);
  const sys::CGError error = sys::cgDisplayShowCursor(m_mainDisplay);
  if (error != sys::kCGErrorSuccess) {
    log("%z1failed to show cursor, error=%d", error);
  }
  sys::cgAssociateMouseAndMouseCursorPosition(true);
  if (!sys::cgCursorIsVisible()) {
    log("%z2cursor may not be visible");
  }
}

void OSXComputer::hideCursor()
{
  log("%z4hiding cursor");
  sys::cgsSetSetsCursorInBackground(true);
  const sys::CGError error = sys::cgDisplayHideCursor(m_mainDisplay);
  if (error != sys::kCGErrorSuccess) {
    log("%z1failed to hide cursor, error=%d", error);
  }
  sys::cgAssociateMouseAndMouseCursorPosition(true);
  if (!sys::cgCursorIsVisible()) {
    log("%z2cursor may not be visible");
  }
}
