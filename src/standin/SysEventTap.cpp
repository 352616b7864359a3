// Run loops, event taps and the input stream of the simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/EventTap.h"
#include "platform/macos/sys/QuartzMouseEvents.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace brimlock::macos::sys {

void RunLoop::fire(std::function<void()> block)
{
  {
    std::lock_guard lock(mutex);
    blocks.push_back(std::move(block));
    woken = true;
  }
  wake.notify_all();
}

namespace {

thread_local RunLoopRef t_loop;

} // namespace

MachPortRef cgEventTapCreate(std::uint32_t, std::uint32_t, std::uint32_t, std::uint64_t,
                             EventTapCallback callback, void *userInfo)
{
  standin::LockedState state;
  if (!state->system.trusted || callback == nullptr) {
    return nullptr;
  }
  auto tap = std::make_shared<EventTap>();
  tap->callback = callback;
  tap->userInfo = userInfo;
  auto &taps = state->system.taps;
  taps.erase(std::remove_if(taps.begin(), taps.end(), [](const auto &weak) { return weak.expired(); }),
             taps.end());
  taps.insert(taps.begin(), tap);
  return tap;
}

void cgEventTapEnable(const MachPortRef &tap, bool enable)
{
  if (tap) {
    standin::LockedState state;
    tap->enabled = enable;
  }
}

bool cgEventTapIsEnabled(const MachPortRef &tap)
{
  standin::LockedState state;
  return tap && tap->enabled && tap->valid;
}

void cfMachPortInvalidate(const MachPortRef &tap)
{
  if (tap) {
    standin::LockedState state;
    tap->valid = false;
  }
}

RunLoopSourceRef cfMachPortCreateRunLoopSource(const MachPortRef &tap)
{
  standin::LockedState state;
  if (!tap || state->system.runLoopSourceCreationFails) {
    return nullptr;
  }
  tap->source = std::make_shared<RunLoopSource>();
  return tap->source;
}

RunLoopRef cfRunLoopGetCurrent()
{
  if (!t_loop) {
    t_loop = std::make_shared<RunLoop>();
  }
  return t_loop;
}

void cfRunLoopAddSource(const RunLoopRef &loop, const RunLoopSourceRef &source)
{
  if (loop && source) {
    standin::LockedState state;
    source->loop = loop;
  }
}

void cfRunLoopRemoveSource(const RunLoopRef &loop, const RunLoopSourceRef &source)
{
  if (loop && source) {
    standin::LockedState state;
    if (source->loop.lock() == loop) {
      source->loop.reset();
    }
  }
}

void cfRunLoopSourceInvalidate(const RunLoopSourceRef &source)
{
  if (source) {
    standin::LockedState state;
    source->valid = false;
    source->loop.reset();
  }
}

void cfRunLoopRun()
{
  const RunLoopRef loop = cfRunLoopGetCurrent();
  std::unique_lock lock(loop->mutex);
  loop->running = true;
  for (;;) {
    loop->wake.wait(lock, [&] { return loop->stopRequested || (loop->woken && !loop->blocks.empty()); });
    if (loop->stopRequested) {
      loop->stopRequested = false;
      break;
    }
    std::function<void()> block = std::move(loop->blocks.front());
    loop->blocks.pop_front();
    if (loop->blocks.empty()) {
      loop->woken = false;
    }
    lock.unlock();
    block();
    block = nullptr;
    lock.lock();
  }
  loop->running = false;
}

void cfRunLoopStop(const RunLoopRef &loop)
{
  if (!loop) {
    return;
  }
  {
    std::lock_guard lock(loop->mutex);
    if (!loop->running) {
      return;
    }
    loop->stopRequested = true;
  }
  loop->wake.notify_all();
}

void cfRunLoopPerformBlock(const RunLoopRef &loop, std::function<void()> block)
{
  if (loop) {
    std::lock_guard lock(loop->mutex);
    loop->blocks.push_back(std::move(block));
  }
}

void cfRunLoopWakeUp(const RunLoopRef &loop)
{
  if (!loop) {
    return;
  }
  {
    std::lock_guard lock(loop->mutex);
    loop->woken = true;
  }
  loop->wake.notify_all();
}

} // namespace brimlock::macos::sys

namespace brimlock::standin {

namespace {

namespace sys = macos::sys;

// The decision of a tap on one delivery; a delivery dropped unrun (its loop ended) passes.
struct Delivery
{
  std::promise<bool> passed;
  bool answered = false;
  void answer(bool value)
  {
    if (!answered) {
      answered = true;
      passed.set_value(value);
    }
  }
  ~Delivery() { answer(true); }
};

// The newest enabled tap whose source is in a run loop, and that loop.
std::pair<sys::MachPortRef, sys::RunLoopRef> activeTap(bool mustBeEnabled)
{
  LockedState state;
  for (const auto &weak : state->system.taps) {
    sys::MachPortRef tap = weak.lock();
    if (!tap || !tap->valid || !tap->source || (mustBeEnabled && !tap->enabled)) {
      continue;
    }
    if (sys::RunLoopRef loop = tap->source->loop.lock()) {
      return {tap, loop};
    }
  }
  return {};
}

// Queues the event for the newest tap's run loop without waiting; the future holds the tap's
// decision (passed when no tap sees it).
std::future<bool> queueDelivery(std::uint32_t type, const sys::EventRef &event, bool mustBeEnabled)
{
  auto delivery = std::make_shared<Delivery>();
  std::future<bool> result = delivery->passed.get_future();
  const auto [tap, loop] = activeTap(mustBeEnabled);
  if (!tap) {
    return result;
  }
  loop->fire([tap = tap, type, event, delivery] {
    const sys::EventRef out = tap->callback(nullptr, type, event, tap->userInfo);
    delivery->answer(out != nullptr);
  });
  return result;
}

bool deliver(std::uint32_t type, const sys::EventRef &event, bool mustBeEnabled)
{
  return queueDelivery(type, event, mustBeEnabled).get();
}

bool isMotion(std::uint32_t type)
{
  return type == sys::kCGEventMouseMoved || type == sys::kCGEventLeftMouseDragged ||
         type == sys::kCGEventRightMouseDragged || type == sys::kCGEventOtherMouseDragged;
}

// The button a press or release of this type is about (0 left, 1 right, 2 and up the others by the
// event's button number), and whether it goes down; -1 for events that are no press or release.
int pressedButton(const sys::QuartzEvent &event, bool &down)
{
  switch (event.type) {
  case sys::kCGEventLeftMouseDown:
  case sys::kCGEventLeftMouseUp:
    down = event.type == sys::kCGEventLeftMouseDown;
    return 0;
  case sys::kCGEventRightMouseDown:
  case sys::kCGEventRightMouseUp:
    down = event.type == sys::kCGEventRightMouseDown;
    return 1;
  case sys::kCGEventOtherMouseDown:
  case sys::kCGEventOtherMouseUp: {
    down = event.type == sys::kCGEventOtherMouseDown;
    const auto found = event.integerFields.find(sys::kCGMouseEventButtonNumber);
    const std::int64_t number = found == event.integerFields.end() ? 2 : found->second;
    return number >= 2 && number < 32 ? static_cast<int>(number) : -1;
  }
  default:
    return -1;
  }
}

// A motion while buttons are held reaches the taps as a drag of the lowest held button.
std::uint32_t motionType(std::uint32_t buttonState)
{
  if ((buttonState & 1U) != 0) {
    return sys::kCGEventLeftMouseDragged;
  }
  if ((buttonState & 2U) != 0) {
    return sys::kCGEventRightMouseDragged;
  }
  return buttonState != 0 ? sys::kCGEventOtherMouseDragged : sys::kCGEventMouseMoved;
}

} // namespace

sys::Point clampToDisplays(const SystemState &state, sys::Point to, const sys::Point *from)
{
  if (displayAt(state, to) != nullptr || state.displays.empty()) {
    return to;
  }
  // Like the real system, the cursor never leaves the displays: a motion stops at the edge of the
  // display it starts on, anything else at the nearest point of the nearest display.
  const auto inside = [&to](const SimulatedDisplay &display) {
    const sys::Rect &b = display.bounds;
    return sys::Point{std::clamp(to.x, b.x, b.x + b.width - 1), std::clamp(to.y, b.y, b.y + b.height - 1)};
  };
  if (const SimulatedDisplay *start = from != nullptr ? displayAt(state, *from) : nullptr) {
    return inside(*start);
  }
  sys::Point best = to;
  double bestDistance = -1;
  for (const SimulatedDisplay &display : state.displays) {
    const sys::Point point = inside(display);
    const double distance = (point.x - to.x) * (point.x - to.x) + (point.y - to.y) * (point.y - to.y);
    if (bestDistance < 0 || distance < bestDistance) {
      best = point;
      bestDistance = distance;
    }
  }
  return best;
}

sys::EventRef SimulatedComputer::makeMouseEvent(std::uint32_t type, std::int64_t dx, std::int64_t dy,
                                                std::int64_t buttonNumber) const
{
  auto event = std::make_shared<sys::QuartzEvent>();
  event->type = type;
  event->integerFields[sys::kCGMouseEventDeltaX] = dx;
  event->integerFields[sys::kCGMouseEventDeltaY] = dy;
  event->integerFields[sys::kCGMouseEventButtonNumber] = buttonNumber;
  event->location = cursorPosition();
  return event;
}

sys::EventRef SimulatedComputer::makeScrollEvent(std::int64_t axis1, std::int64_t axis2) const
{
  auto event = std::make_shared<sys::QuartzEvent>();
  event->type = sys::kCGEventScrollWheel;
  event->integerFields[sys::kCGScrollWheelEventDeltaAxis1] = axis1;
  event->integerFields[sys::kCGScrollWheelEventDeltaAxis2] = axis2;
  event->location = cursorPosition();
  return event;
}

namespace {

// What the hardware's event does to the system before any tap sees it: the button state, and a
// motion's cursor and type.
void applyInput(const sys::EventRef &event)
{
  if (event) {
    LockedState state;
    SystemState &system = state->system;
    bool down = false;
    if (const int button = pressedButton(*event, down); button >= 0) {
      // The mouse's hardware state, as the system reports it to anyone who asks.
      const std::uint32_t bit = 1U << static_cast<unsigned>(button);
      system.buttonState = down ? system.buttonState | bit : system.buttonState & ~bit;
    }
    if (isMotion(event->type)) {
      event->type = motionType(system.buttonState);
      if (system.mouseAssociated) {
        const sys::Point to{
            system.cursor.x + static_cast<double>(event->integerFields[sys::kCGMouseEventDeltaX]),
            system.cursor.y + static_cast<double>(event->integerFields[sys::kCGMouseEventDeltaY])};
        system.cursor = clampToDisplays(system, to, &system.cursor);
      }
      event->location = system.cursor;
    }
  }
}

SimulatedComputer::InputOutcome outcome(bool passed)
{
  return passed ? SimulatedComputer::InputOutcome::Passed : SimulatedComputer::InputOutcome::Swallowed;
}

} // namespace

SimulatedComputer::InputOutcome SimulatedComputer::feedInput(const sys::EventRef &event)
{
  applyInput(event);
  return outcome(deliver(event ? event->type : 0, event, true));
}

std::vector<SimulatedComputer::InputOutcome> SimulatedComputer::feedInputs(const std::vector<sys::EventRef> &events)
{
  std::vector<std::future<bool>> decisions;
  decisions.reserve(events.size());
  for (const sys::EventRef &event : events) {
    applyInput(event);
    decisions.push_back(queueDelivery(event ? event->type : 0, event, true));
  }
  std::vector<InputOutcome> outcomes;
  outcomes.reserve(events.size());
  for (std::future<bool> &decision : decisions) {
    outcomes.push_back(outcome(decision.get()));
  }
  return outcomes;
}

bool SimulatedComputer::timeOutEventTap()
{
  const auto [tap, loop] = activeTap(false);
  if (!tap) {
    return false;
  }
  cgEventTapEnable(tap, false);
  deliver(sys::kCGEventTapDisabledByTimeout, nullptr, false);
  return true;
}

bool SimulatedComputer::eventTapEnabled() const
{
  const auto [tap, loop] = activeTap(false);
  return tap && sys::cgEventTapIsEnabled(tap);
}

std::size_t SimulatedComputer::liveEventTaps() const
{
  LockedState state;
  return static_cast<std::size_t>(
      std::count_if(state->system.taps.begin(), state->system.taps.end(), [](const auto &weak) {
        const auto tap = weak.lock();
        return tap && tap->valid;
      }));
}

void SimulatedComputer::setRunLoopSourceCreationFails(bool fails)
{
  LockedState()->system.runLoopSourceCreationFails = fails;
}

} // namespace brimlock::standin
