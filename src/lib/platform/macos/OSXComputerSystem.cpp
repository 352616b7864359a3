// What the back end watches besides input: displays, user sessions, sleep and wake, the
// clipboard, hot keys, secure input, the screen saver and accessibility trust.

#include "platform/macos/OSXComputer.h"

#include "computer/KeyMap.h"
#include "platform/macos/OSXKeyState.h"
#include "platform/macos/OSXScreenSaver.h"
#include "platform/macos/sys/SessionFacts.h"
#include "runtime/IEventQueue.h"
#include "runtime/Lock.h"
#include "runtime/Log.h"
#include "runtime/Mutex.h"
#include "runtime/ThreadException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace sys = brimlock::macos::sys;
using brimlock::log;

namespace {

constexpr std::uint32_t kShapeChangeFlags = 0x1F3B;
constexpr std::uint32_t kHotKeySignature = 0x484C564E; // 'HLVN'

} // namespace

bool OSXComputer::HotKeyItem::operator<(const HotKeyItem &other) const
{
  return keyCode != other.keyCode ? keyCode < other.keyCode : modifiers < other.modifiers;
}

OSXComputer::Shape OSXComputer::shape() const
{
  std::lock_guard lock(m_shapeMutex);
  return m_shape;
}

void OSXComputer::getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const
{
  const Shape current = shape();
  x = current.x;
  y = current.y;
  width = current.width;
  height = current.height;
}

bool OSXComputer::updateComputerShape()
{
  std::uint32_t count = 0;
  if (sys::cgGetActiveDisplayList(0, nullptr, count) != sys::kCGErrorSuccess || count == 0) {
    return false;
  }
  std::vector<sys::DisplayID> displays(count);
  if (sys::cgGetActiveDisplayList(count, displays.data(), count) != sys::kCGErrorSuccess) {
    return false;
  }
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const sys::Rect bounds = sys::cgDisplayBounds(displays[i]);
    left = std::min(left, bounds.x);
    top = std::min(top, bounds.y);
    right = std::max(right, bounds.x + bounds.width);
    bottom = std::max(bottom, bounds.y + bounds.height);
  }
  const sys::Rect main = sys::cgDisplayBounds(sys::cgMainDisplayID());
  Shape current;
  current.x = static_cast<int32_t>(left);
  current.y = static_cast<int32_t>(top);
  current.width = static_cast<int32_t>(right - left);
  current.height = static_cast<int32_t>(bottom - top);
  current.centerX = static_cast<int32_t>((main.x + main.width) * 0.5);
  current.centerY = static_cast<int32_t>((main.y + main.height) * 0.5);
  {
    std::lock_guard lock(m_shapeMutex);
    m_shape = current;
  }
  m_events->addEvent(Event(brimlock::EventTypes::ComputerShapeChanged, getEventTarget()));
  log("%z4computer shape: center=%d,%d size=%dx%d on %u %s", current.x, current.y, current.width,
      current.height, count, count == 1 ? "display" : "displays");
  return true;
}

void OSXComputer::displayReconfigurationCallback(sys::DisplayID, std::uint32_t flags, void *userInfo)
{
  auto *self = static_cast<OSXComputer *>(userInfo);
  log("%z5event: display was reconfigured: %x %x %x", flags, kShapeChangeFlags, flags & kShapeChangeFlags);
  if ((flags & kShapeChangeFlags) == 0) {
    return;
  }
  log("%z5event: computer changed shape; refreshing dimensions");
  if (!self->updateComputerShape()) {
    log("%z1failed to update computer shape during display reconfiguration");
  }
}

sys::OSStatus OSXComputer::userSwitchCallback(sys::CarbonHandlerCall *call, const sys::CarbonEvent *event,
                                              void *userInfo)
{
  auto *self = static_cast<OSXComputer *>(userInfo);
  const std::uint32_t kind = sys::getEventKind(event);
  if (kind == sys::kEventSystemUserSessionActivated) {
    log("%z4user session activated");
    self->m_events->addEvent(Event(brimlock::EventTypes::ComputerResume, self->getEventTarget()));
  } else if (kind == sys::kEventSystemUserSessionDeactivated) {
    log("%z4user session deactivated");
    self->m_events->addEvent(Event(brimlock::EventTypes::ComputerSuspend, self->getEventTarget()));
  }
  return sys::callNextEventHandler(call, event);
}

void OSXComputer::watchSystemPowerThread(void *)
{
  m_powerRunLoop = sys::cfRunLoopGetCurrent();
  sys::NotificationPortRef notificationPort;
  sys::IoObject notifier = 0;
  const sys::IoConnect port =
      sys::ioRegisterForSystemPower(this, notificationPort, powerChangeCallback, notifier);
  sys::RunLoopSourceRef source;
  if (port != 0) {
    source = sys::ioNotificationPortGetRunLoopSource(notificationPort);
    sys::cfRunLoopAddSource(m_powerRunLoop, source);
  } else {
    log("%z2IORegisterForSystemPower failed");
  }
  {
    Lock lock(m_powerMutex.get());
    m_powerPort = port;
    *m_powerThreadReady = true;
    m_powerThreadReady->broadcast();
  }
  if (port == 0) {
    log("%z2failed to init watchSystemPowerThread");
    return;
  }
  const auto deregister = [&] {
    sys::cfRunLoopRemoveSource(m_powerRunLoop, source);
    sys::cfRunLoopSourceInvalidate(source);
    Lock lock(m_powerMutex.get());
    sys::ioDeregisterForSystemPower(notifier);
    sys::ioNotificationPortDestroy(notificationPort);
    m_powerPort = 0;
    log("%z4stopped watchSystemPowerThread");
  };
  log("%z4started watchSystemPowerThread");
  log("%z4waiting for event loop");
  try {
    m_events->waitForReady();
  } catch (const ThreadCancelException &) {
    deregister();
    throw;
  } catch (const std::runtime_error &error) {
    log("%z2%s", error.what());
  }
  bool stopRequested = false;
  {
    Lock lock(m_powerMutex.get());
    stopRequested = m_powerStopRequested;
  }
  if (!stopRequested) {
    log("%z4signalling carbon loop ready");
    log("%z4starting carbon loop");
    sys::cfRunLoopRun();
    log("%z4carbon loop has stopped");
  }
  deregister();
}

void OSXComputer::powerChangeCallback(void *refcon, sys::IoObject, std::uint32_t messageType,
                                      std::intptr_t messageArgument)
{
  static_cast<OSXComputer *>(refcon)->handlePowerChangeRequest(messageType, messageArgument);
}

void OSXComputer::handlePowerChangeRequest(std::uint32_t messageType, std::intptr_t messageArgument)
{
  if (messageType == sys::kIOMessageSystemWillSleep) {
    m_events->addEvent(Event(brimlock::EventTypes::ComputerConfirmSleep, getEventTarget(),
                             reinterpret_cast<void *>(messageArgument), Event::DontFreeData));
    return;
  }
  if (messageType == sys::kIOMessageSystemHasPoweredOn) {
    log("%z4system wakeup");
    m_events->addEvent(Event(brimlock::EventTypes::ComputerResume, getEventTarget()));
  }
  Lock lock(m_powerMutex.get());
  if (m_powerPort != 0) {
    sys::ioAllowPowerChange(m_powerPort, messageArgument);
  }
}

void OSXComputer::handleConfirmSleep(const Event &event)
{
  const auto notification = reinterpret_cast<std::intptr_t>(event.getData());
  if (notification == 0) {
    return;
  }
  Lock lock(m_powerMutex.get());
  if (m_powerPort != 0) {
    m_events->addEvent(
        Event(brimlock::EventTypes::ComputerSuspend, getEventTarget(), nullptr, Event::DeliverImmediately));
    log("%z4system will sleep");
    sys::ioAllowPowerChange(m_powerPort, notification);
  }
}

void OSXComputer::checkClipboards()
{
  log("%z5checking clipboard");
  if (!m_clipboard.synchronize()) {
    return;
  }
  log("%z4clipboard changed");
  for (const ClipboardID id : {ClipboardID{0}, ClipboardID{1}}) {
    auto *record = static_cast<std::uint8_t *>(std::calloc(1, 8));
    record[0] = id;
    std::memcpy(record + 4, &m_sequenceNumber, sizeof(m_sequenceNumber));
    m_events->addEvent(Event(brimlock::EventTypes::ClipboardGrabbed, getEventTarget(), record));
  }
}

bool OSXComputer::setClipboard(ClipboardID, const IClipboard *clipboard)
{
  if (clipboard != nullptr) {
    log("%z4setting clipboard");
    IClipboard::copy(&m_clipboard, clipboard);
  }
  return true;
}

bool OSXComputer::getClipboard(ClipboardID, IClipboard *clipboard) const
{
  IClipboard::copy(clipboard, &m_clipboard);
  return true;
}

void OSXComputer::publishHotKeys()
{
  auto snapshot = std::make_shared<const HotKeyPairs>(m_hotKeyByPair);
  std::lock_guard lock(m_hotKeySnapshotMutex);
  m_hotKeySnapshot.swap(snapshot);
}

uint32_t OSXComputer::registerHotKey(KeyID key, KeyModifierMask mask)
{
  std::uint32_t keyCode = 0;
  std::uint32_t modifiers = 0;
  if (!m_keyState->mapBrimlockHotKeyToMac(key, mask, keyCode, modifiers)) {
    log("%z4could not map hotkey id=%04x mask=%04x", key, mask);
    return 0;
  }
  std::uint32_t id = 0;
  if (m_freeHotKeyIds.empty()) {
    id = static_cast<std::uint32_t>(m_hotKeys.size() + 1);
  } else {
    id = m_freeHotKeyIds.back();
    m_freeHotKeyIds.pop_back();
  }
  HotKeyItem item{nullptr, keyCode, modifiers};
  bool okay = false;
  if (key == 0) {
    okay = m_modifierHotKeys.emplace(mask, id).second;
  } else {
    okay = sys::registerEventHotKey(keyCode, modifiers, {kHotKeySignature, id}, 0, item.ref) == sys::kNoErr;
    // Only a registration that worked owns the pair: a refused duplicate must not take the
    // entry of the identical hot key that holds it.
    if (okay) {
      m_hotKeyByPair[item] = id;
      publishHotKeys();
    }
  }
  const std::string text = brimlock::KeyMap::formatKey(key, mask);
  if (!okay) {
    m_freeHotKeyIds.push_back(id);
    log("%z2failed to register hotkey %s (id=%04x mask=%04x)", text.c_str(), key, mask);
    return 0;
  }
  m_hotKeys[id] = item;
  log("%z4registered hotkey %s (id=%04x mask=%04x) as id=%d", text.c_str(), key, mask, id);
  return id;
}

void OSXComputer::unregisterHotKey(uint32_t id)
{
  const auto found = m_hotKeys.find(id);
  if (found == m_hotKeys.end()) {
    return;
  }
  const HotKeyItem item = found->second;
  bool okay = false;
  if (item.ref != nullptr) {
    okay = sys::unregisterEventHotKey(item.ref) == sys::kNoErr;
  } else {
    for (auto entry = m_modifierHotKeys.begin(); entry != m_modifierHotKeys.end(); ++entry) {
      if (entry->second == id) {
        m_modifierHotKeys.erase(entry);
        okay = true;
        break;
      }
    }
  }
  log(okay ? "%z4unregistered hotkey id=%d" : "%z2failed to unregister hotkey id=%d", id);
  const auto pair = m_hotKeyByPair.find(item);
  if (pair != m_hotKeyByPair.end() && pair->second == id) {
    m_hotKeyByPair.erase(pair);
    publishHotKeys();
  }
  m_hotKeys.erase(found);
  m_freeHotKeyIds.push_back(id);
  if (m_activeModifierHotKey == id) {
    m_activeModifierHotKey = 0;
    m_activeModifierMask = 0;
  }
}

std::string OSXComputer::getSecureInputApp() const
{
  if (!sys::isSecureEventInputEnabled()) {
    return {};
  }
  const int pid = getSecureInputEventPID();
  if (pid == 0) {
    return "unknown";
  }
  char name[128] = {};
  sys::procName(pid, name, sizeof(name));
  return name;
}

int OSXComputer::getSecureInputEventPID()
{
  sys::MachPort mainPort = 0;
  if (sys::ioMainPort(mainPort) != sys::kKernSuccess) {
    return 0;
  }
  const sys::RegistryEntryRef root = sys::ioRegistryEntryFromPath(mainPort, "IOService:/");
  sys::RegistryEntryRef parent;
  if (!root || sys::ioRegistryEntryGetParentEntry(root, "IOService", parent) != sys::kKernSuccess) {
    return 0;
  }
  const auto users = sys::ioRegistryEntrySearchCFProperty(parent, "IOService", "IOConsoleUsers",
                                                          sys::kIORegistryIterateRecursively |
                                                              sys::kIORegistryIterateParents);
  if (!users || users->kind != sys::PropertyValue::Kind::Array || users->array.empty()) {
    return 0;
  }
  const sys::PropertyValue &user = users->array.front();
  if (user.kind != sys::PropertyValue::Kind::Dictionary) {
    return 0;
  }
  const auto pid = user.dictionary.find("kCGSSessionSecureInputPID");
  if (pid == user.dictionary.end() || pid->second.kind != sys::PropertyValue::Kind::Number ||
      pid->second.numberType != sys::kCFNumberSInt32Type) {
    return 0;
  }
  return static_cast<int>(pid->second.number);
}

void OSXComputer::checkAccessibility()
{
  if (sys::axIsProcessTrusted()) {
    return;
  }
  disable();
  quitUntrusted();
}

void OSXComputer::openScreensaver(bool notify)
{
  m_screenSaverNotify = notify;
  if (!notify) {
    m_screenSaver->disable();
  }
}

void OSXComputer::closeScreensaver()
{
  if (!m_screenSaverNotify) {
    m_screenSaver->enable();
  }
}

void OSXComputer::screensaver(bool activate)
{
  if (activate) {
    m_screenSaver->activate();
  } else {
    m_screenSaver->deactivate();
  }
}
