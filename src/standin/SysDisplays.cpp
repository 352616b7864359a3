// Displays and the cursor of the simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/Displays.h"

#include <algorithm>

namespace brimlock::standin {

const SimulatedDisplay *displayAt(const SystemState &state, macos::sys::Point point)
{
  for (const SimulatedDisplay &display : state.displays) {
    const macos::sys::Rect &b = display.bounds;
    if (point.x >= b.x && point.x < b.x + b.width && point.y >= b.y && point.y < b.y + b.height) {
      return &display;
    }
  }
  return nullptr;
}

namespace {

void recordCursorChange(SimulatorState &state, PostedEvent::Path path, macos::sys::Point point = {})
{
  PostedEvent change;
  change.path = path;
  change.x = point.x;
  change.y = point.y;
  change.thread = std::this_thread::get_id();
  state.record(change);
}

void callDisplayCallbacks(std::uint32_t display, std::uint32_t flags)
{
  std::vector<std::pair<macos::sys::DisplayReconfigurationCallback, void *>> callbacks;
  {
    LockedState state;
    callbacks = state->system.displayCallbacks;
  }
  for (const auto &[callback, userInfo] : callbacks) {
    callback(display, flags, userInfo);
  }
}

} // namespace

void SimulatedComputer::reconfigureDisplays(const std::vector<SimulatedDisplay> &displays,
                                            std::uint32_t mainDisplay, std::uint32_t flags)
{
  callDisplayCallbacks(mainDisplay, macos::sys::kCGDisplayBeginConfigurationFlag);
  {
    LockedState state;
    state->system.displays = displays;
    state->system.mainDisplay = mainDisplay;
  }
  for (const SimulatedDisplay &display : displays) {
    callDisplayCallbacks(display.id, flags);
  }
}

void SimulatedComputer::notifyDisplayReconfigured(std::uint32_t display, std::uint32_t flags)
{
  callDisplayCallbacks(display, flags);
}

std::size_t SimulatedComputer::displayCallbackCount() const
{
  return LockedState()->system.displayCallbacks.size();
}

void SimulatedComputer::setDisplayListFails(bool fails)
{
  LockedState()->system.displayListFails = fails;
}

macos::sys::Point SimulatedComputer::cursorPosition() const
{
  return LockedState()->system.cursor;
}

void SimulatedComputer::setCursorPosition(macos::sys::Point point)
{
  LockedState()->system.cursor = point;
}

bool SimulatedComputer::cursorVisible() const
{
  return LockedState()->system.cursorHideCount <= 0;
}

bool SimulatedComputer::mouseAssociated() const
{
  return LockedState()->system.mouseAssociated;
}

bool SimulatedComputer::setsCursorInBackground() const
{
  return LockedState()->system.setsCursorInBackground;
}

double SimulatedComputer::localEventsSuppressionInterval() const
{
  return LockedState()->system.suppressionInterval;
}

std::map<std::uint32_t, std::uint32_t> SimulatedComputer::localEventsFilters() const
{
  return LockedState()->system.suppressionFilters;
}

} // namespace brimlock::standin

namespace brimlock::macos::sys {

namespace {

CGError listDisplays(const std::vector<standin::SimulatedDisplay> &found, std::uint32_t maxDisplays,
                     DisplayID *displays, std::uint32_t &count)
{
  if (displays == nullptr) {
    count = static_cast<std::uint32_t>(found.size());
    return kCGErrorSuccess;
  }
  count = std::min<std::uint32_t>(maxDisplays, static_cast<std::uint32_t>(found.size()));
  for (std::uint32_t i = 0; i < count; ++i) {
    displays[i] = found[i].id;
  }
  return kCGErrorSuccess;
}

} // namespace

CGError cgGetActiveDisplayList(std::uint32_t maxDisplays, DisplayID *displays, std::uint32_t &count)
{
  standin::LockedState state;
  if (state->system.displayListFails) {
    return kCGErrorFailure;
  }
  return listDisplays(state->system.displays, maxDisplays, displays, count);
}

CGError cgGetDisplaysWithPoint(Point point, std::uint32_t maxDisplays, DisplayID *displays,
                               std::uint32_t &count)
{
  standin::LockedState state;
  std::vector<standin::SimulatedDisplay> found;
  if (const standin::SimulatedDisplay *display = standin::displayAt(state->system, point)) {
    found.push_back(*display);
  }
  return listDisplays(found, maxDisplays, displays, count);
}

DisplayID cgMainDisplayID()
{
  return standin::LockedState()->system.mainDisplay;
}

Rect cgDisplayBounds(DisplayID display)
{
  standin::LockedState state;
  for (const standin::SimulatedDisplay &known : state->system.displays) {
    if (known.id == display) {
      return known.bounds;
    }
  }
  return {};
}

CGError cgDisplayRegisterReconfigurationCallback(DisplayReconfigurationCallback callback, void *userInfo)
{
  if (callback == nullptr) {
    return kCGErrorIllegalArgument;
  }
  standin::LockedState()->system.displayCallbacks.emplace_back(callback, userInfo);
  return kCGErrorSuccess;
}

CGError cgDisplayRemoveReconfigurationCallback(DisplayReconfigurationCallback callback, void *userInfo)
{
  standin::LockedState state;
  auto &callbacks = state->system.displayCallbacks;
  const auto found = std::find(callbacks.begin(), callbacks.end(), std::make_pair(callback, userInfo));
  if (found == callbacks.end()) {
    return kCGErrorIllegalArgument;
  }
  callbacks.erase(found);
  return kCGErrorSuccess;
}

CGError cgDisplayShowCursor(DisplayID)
{
  standin::LockedState state;
  state->system.cursorHideCount = std::max(0, state->system.cursorHideCount - 1);
  standin::recordCursorChange(*state, standin::PostedEvent::Path::ShowCursor);
  return kCGErrorSuccess;
}

CGError cgDisplayHideCursor(DisplayID)
{
  standin::LockedState state;
  ++state->system.cursorHideCount;
  standin::recordCursorChange(*state, standin::PostedEvent::Path::HideCursor);
  return kCGErrorSuccess;
}

bool cgCursorIsVisible()
{
  return standin::LockedState()->system.cursorHideCount <= 0;
}

CGError cgAssociateMouseAndMouseCursorPosition(bool connected)
{
  standin::LockedState()->system.mouseAssociated = connected;
  return kCGErrorSuccess;
}

CGError cgWarpMouseCursorPosition(Point point)
{
  standin::LockedState state;
  // The record keeps the point asked for; the cursor stays on the displays.
  state->system.cursor = standin::clampToDisplays(state->system, point);
  standin::recordCursorChange(*state, standin::PostedEvent::Path::Warp, point);
  return kCGErrorSuccess;
}

CGError cgsSetSetsCursorInBackground(bool value)
{
  standin::LockedState()->system.setsCursorInBackground = value;
  return kCGErrorSuccess;
}

} // namespace brimlock::macos::sys
