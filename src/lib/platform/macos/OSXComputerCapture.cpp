// Input capture of the server: the event-tap callback (tap thread) and the key-state work it hands
// to the core thread.

#include "platform/macos/OSXComputer.h"

#include "platform/macos/OSXKeyState.h"
#include "platform/macos/OSXMediaKeySupport.h"
#include "platform/macos/sys/QuartzMouseEvents.h"
#include "platform/macos/sys/SessionFacts.h"
#include "runtime/EventData.h"
#include "runtime/ExitEventData.h"
#include "runtime/IEventQueue.h"
#include "runtime/LatencyProbe.h"
#include "runtime/Log.h"

#include <algorithm>

namespace sys = brimlock::macos::sys;
using brimlock::log;

namespace {

constexpr KeyModifierMask kAltGr = 0x20;
constexpr KeyModifierMask kSuper = 0x10;

} // namespace

// A captured key, flags or media event on its way to the core thread.
class OSXComputer::CapturedInput : public EventData
{
public:
  CapturedInput(sys::EventRef event, bool media) : m_event(std::move(event)), m_media(media) {}
  const sys::EventRef &event() const { return m_event; }
  bool media() const { return m_media; }

private:
  sys::EventRef m_event;
  bool m_media;
};

ButtonID OSXComputer::mapMacButtonToBrimlock(std::uint16_t button)
{
  switch (button) {
  case 1:
    return kButtonLeft;
  case 2:
    return kButtonRight;
  case 3:
    return kButtonMiddle;
  case 4:
  case 5:
    return static_cast<ButtonID>(button);
  default:
    return kButtonNone;
  }
}

std::uint16_t OSXComputer::mapBrimlockButtonToMac(ButtonID button)
{
  return static_cast<std::uint16_t>(mapMacButtonToBrimlock(button));
}

std::int32_t OSXComputer::mapScrollWheelToBrimlock(std::int64_t delta)
{
  double scaling = 0.0;
  const auto preference = sys::cfPreferencesCopyAnyApplicationValue("com.apple.scrollwheel.scaling");
  if (preference && preference->kind == sys::PropertyValue::Kind::Number) {
    const double value = preference->numberType == sys::kCFNumberFloat64Type
                             ? preference->real
                             : static_cast<double>(preference->number);
    scaling = value >= 0 ? value : 0.0; // also for NaN
  }
  return static_cast<std::int32_t>(static_cast<double>(delta) * (1.0 + scaling) * 120.0);
}

void OSXComputer::post(brimlock::EventTypes type, void *data)
{
  m_events->addEvent(Event(type, getEventTarget(), data));
}

sys::EventRef OSXComputer::handleCGInputEventSecondary(sys::EventTapProxy, std::uint32_t,
                                                       const sys::EventRef &event, void *)
{
  return event;
}

sys::EventRef OSXComputer::handleCGInputEvent(sys::EventTapProxy, std::uint32_t type,
                                              const sys::EventRef &event, void *userInfo)
{
  auto *self = static_cast<OSXComputer *>(userInfo);
  switch (type) {
  case sys::kCGEventLeftMouseDown:
  case sys::kCGEventRightMouseDown:
  case sys::kCGEventOtherMouseDown:
  case sys::kCGEventLeftMouseUp:
  case sys::kCGEventRightMouseUp:
  case sys::kCGEventOtherMouseUp: {
    const bool pressed = type == sys::kCGEventLeftMouseDown || type == sys::kCGEventRightMouseDown ||
                         type == sys::kCGEventOtherMouseDown;
    const std::int64_t number = sys::cgEventGetIntegerValueField(event, sys::kCGMouseEventButtonNumber);
    self->onMouseButton(pressed, static_cast<std::uint16_t>(std::clamp<std::int64_t>(number + 1, 0, 0xFFFF)));
    break;
  }
  case sys::kCGEventMouseMoved:
  case sys::kCGEventLeftMouseDragged:
  case sys::kCGEventRightMouseDragged:
  case sys::kCGEventOtherMouseDragged:
    self->onMouseMove(event);
    break;
  case sys::kCGEventKeyDown:
  case sys::kCGEventKeyUp:
    if (!self->onKeyHotKey(event)) {
      self->handOver(event, false);
    }
    break;
  case sys::kCGEventFlagsChanged:
    self->handOver(event, false);
    break;
  case sys::kNSSystemDefined:
    if (!isMediaKeyEvent(event)) {
      log("%z5ignoring unknown system defined event");
      return event;
    }
    log("%z5detected media key event");
    self->handOver(event, true);
    break;
  case sys::kCGEventScrollWheel:
    self->onWheel(event);
    break;
  case sys::kCGEventNull:
    break;
  case sys::kCGEventTapDisabledByTimeout:
    if (sys::axIsProcessTrusted()) {
      sys::cgEventTapEnable(self->m_tapPort, true);
      log("%z3quartz event tap was disabled by timeout, re-enabling");
    } else {
      self->quitUntrusted();
    }
    break;
  case sys::kCGEventTapDisabledByUserInput:
    log("%z1quartz event tap was disabled by user input");
    break;
  default:
    log("%z5unknown quartz event type: 0x%02x", type);
    break;
  }
  return self->m_onComputer ? event : nullptr;
}

bool OSXComputer::onMouseMove(const sys::EventRef &event)
{
  brimlock::latency::mark(brimlock::latency::Stage::Captured);
  if (m_onComputer) {
    const sys::Point location = sys::cgEventGetLocation(sys::cgEventCreate());
    log("%z5mouse move %+f,%+f", location.x, location.y);
    std::int32_t x = 0;
    std::int32_t y = 0;
    cursor(x, y);
    const Shape current = shape();
    if ((location.x == x && location.y == y) ||
        (location.x == current.centerX && location.y == current.centerY)) {
      return false;
    }
    const auto newX = static_cast<std::int32_t>(location.x);
    const auto newY = static_cast<std::int32_t>(location.y);
    setCursor(newX, newY);
    brimlock::latency::mark(brimlock::latency::Stage::Posting);
    post(brimlock::EventTypes::PrimaryMotionOnPrimary, MotionInfo::alloc(newX, newY));
    return true;
  }
  const auto dx =
      static_cast<std::int32_t>(sys::cgEventGetIntegerValueField(event, sys::kCGMouseEventDeltaX));
  const auto dy =
      static_cast<std::int32_t>(sys::cgEventGetIntegerValueField(event, sys::kCGMouseEventDeltaY));
  log("%z5mouse delta %+d,%+d", dx, dy);
  if (dx == 0 && dy == 0) {
    return false;
  }
  brimlock::latency::mark(brimlock::latency::Stage::Posting);
  post(brimlock::EventTypes::PrimaryMotionOnSecondary, MotionInfo::alloc(dx, dy));
  return true;
}

void OSXComputer::onMouseButton(bool pressed, std::uint16_t button)
{
  const ButtonID id = mapMacButtonToBrimlock(button);
  log(pressed ? "%z5event: button press button=%d" : "%z5event: button release button=%d", id);
  if (id == kButtonNone) {
    return;
  }
  post(pressed ? brimlock::EventTypes::PrimaryButtonDown : brimlock::EventTypes::PrimaryButtonUp,
       ButtonInfo::alloc(id, m_capturedModifiers.load()));
}

void OSXComputer::onWheel(const sys::EventRef &event)
{
  const std::int32_t x =
      mapScrollWheelToBrimlock(sys::cgEventGetIntegerValueField(event, sys::kCGScrollWheelEventDeltaAxis2));
  const std::int32_t y =
      mapScrollWheelToBrimlock(sys::cgEventGetIntegerValueField(event, sys::kCGScrollWheelEventDeltaAxis1));
  log("%z5event: button wheel delta=%+d,%+d", x, y);
  post(brimlock::EventTypes::PrimaryWheel, WheelInfo::alloc(x, y));
}

bool OSXComputer::onKeyHotKey(const sys::EventRef &event)
{
  HotKeyItem pair;
  pair.keyCode =
      static_cast<std::uint32_t>(sys::cgEventGetIntegerValueField(event, sys::kCGKeyboardEventKeycode));
  pair.modifiers =
      m_keyState->mapModifiersToCarbon(static_cast<std::uint32_t>(sys::cgEventGetFlags(event))) & 0xFF00;
  std::shared_ptr<const HotKeyPairs> hotKeys;
  {
    std::lock_guard lock(m_hotKeySnapshotMutex);
    hotKeys = m_hotKeySnapshot;
  }
  const auto found = hotKeys->find(pair);
  if (found == hotKeys->end()) {
    return false;
  }
  const bool down = sys::cgEventGetType(event) == sys::kCGEventKeyDown;
  post(down ? brimlock::EventTypes::PrimaryHotKeyDown : brimlock::EventTypes::PrimaryHotKeyUp,
       HotKeyInfo::alloc(found->second));
  return true;
}

void OSXComputer::handOver(const sys::EventRef &event, bool media)
{
  m_events->addEvent(Event(brimlock::EventTypes::ComputerCapturedInput, getEventTarget(), nullptr,
                           Event::NoFlags, new CapturedInput(sys::cgEventCreateCopy(event), media)));
}

void OSXComputer::handleCapturedInput(const Event &event)
{
  const auto *input = dynamic_cast<const CapturedInput *>(event.getDataObject());
  if (input == nullptr || !input->event()) {
    return;
  }
  if (input->media()) {
    onMediaKey(input->event());
  } else if (sys::cgEventGetType(input->event()) == sys::kCGEventFlagsChanged) {
    onFlagsChanged(input->event());
  } else {
    onKey(input->event());
  }
  m_capturedModifiers = m_keyState->getActiveModifiers();
}

void OSXComputer::onFlagsChanged(const sys::EventRef &event)
{
  log("%z5event: Key event kind: %d, keycode=%d", sys::kCGEventFlagsChanged,
      static_cast<int>(sys::cgEventGetIntegerValueField(event, sys::kCGKeyboardEventKeycode)));
  const KeyModifierMask oldMask = m_keyState->getActiveModifiers();
  const KeyModifierMask newMask =
      m_keyState->mapModifiersFromOSX(static_cast<std::uint32_t>(sys::cgEventGetFlags(event)));
  m_keyState->handleModifierKeys(getEventTarget(), oldMask, newMask);
  if (m_activeModifierHotKey == 0) {
    const auto found = m_modifierHotKeys.find(newMask);
    if (found != m_modifierHotKeys.end()) {
      m_activeModifierHotKey = found->second;
      m_activeModifierMask = newMask;
      post(brimlock::EventTypes::PrimaryHotKeyDown, HotKeyInfo::alloc(m_activeModifierHotKey));
    }
  } else if ((m_activeModifierMask & ~newMask) != 0) {
    post(brimlock::EventTypes::PrimaryHotKeyUp, HotKeyInfo::alloc(m_activeModifierHotKey));
    m_activeModifierHotKey = 0;
    m_activeModifierMask = 0;
  }
}

void OSXComputer::onKey(const sys::EventRef &event)
{
  const std::uint32_t type = sys::cgEventGetType(event);
  log("%z5event: Key event kind: %d, keycode=%d", type,
      static_cast<int>(sys::cgEventGetIntegerValueField(event, sys::kCGKeyboardEventKeycode)));
  const bool down = type == sys::kCGEventKeyDown;
  const bool repeat = sys::cgEventGetIntegerValueField(event, sys::kCGKeyboardEventAutorepeat) == 1;
  OSXKeyState::KeyIDs ids;
  KeyModifierMask mask = 0;
  const KeyButton button = m_keyState->mapKeyFromEvent(ids, &mask, event);
  if (button == 0) {
    return;
  }
  const KeyModifierMask keyMask = mask & ~kAltGr;
  const KeyModifierMask sendMask = (mask & kAltGr) != 0 ? keyMask & ~kSuper : keyMask;
  if (down) {
    m_keyState->onKey(button, true, keyMask);
  } else {
    if (!m_keyState->isKeyDown(button)) {
      return;
    }
    m_keyState->onKey(button, false, keyMask);
  }
  for (const KeyID id : ids) {
    m_keyState->sendKeyEvent(getEventTarget(), down, repeat, id, sendMask, 1, button);
  }
}

void OSXComputer::onMediaKey(const sys::EventRef &event)
{
  KeyID key = 0;
  bool down = false;
  bool repeat = false;
  if (!getMediaKeyEventInfo(event, &key, &down, &repeat)) {
    return;
  }
  log("%z5Media key event: keyID=0x%02x, %s, repeat=%s", key, down ? "down" : "up", repeat ? "yes" : "no");
  m_keyState->sendKeyEvent(getEventTarget(), down, repeat, key, m_keyState->getActiveModifiers(), 1, 0);
}

void OSXComputer::quitUntrusted()
{
  log("%z0process is not trusted anymore, quitting");
  m_events->addEvent(
      Event(brimlock::EventTypes::Quit, nullptr, nullptr, Event::NoFlags, new ExitEventData(1)));
}
