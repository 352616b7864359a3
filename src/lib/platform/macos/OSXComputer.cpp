// Set-up, tear-down, enabling with the event tap and its thread, entering and leaving.

#include "platform/macos/OSXComputer.h"

#include "platform/macos/OSXEventQueueBuffer.h"
#include "platform/macos/OSXKeyState.h"
#include "platform/macos/OSXScreenSaver.h"
#include "platform/macos/sys/QuartzMouseEvents.h"
#include "platform/macos/sys/SessionFacts.h"
#include "runtime/DisplayException.h"
#include "runtime/EventQueueTimer.h"
#include "runtime/IEventQueue.h"
#include "runtime/Lock.h"
#include "runtime/Log.h"
#include "runtime/Mutex.h"
#include "runtime/TMethodJob.h"
#include "runtime/Thread.h"
#include "settings/Settings.h"

#include <future>
#include <stdexcept>

namespace sys = brimlock::macos::sys;
using brimlock::log;

OSXComputer::OSXComputer(IEventQueue *events, bool isPrimary, bool languageSync,
                         std::vector<std::string> keyboardLayouts)
    : PlatformComputer(events), m_isPrimary(isPrimary), m_onComputer(isPrimary),
      m_hotKeySnapshot(std::make_shared<const HotKeyPairs>()), m_events(events)
{
  m_powerMutex = std::make_unique<Mutex>();
  m_powerThreadReady = std::make_unique<CondVar<bool>>(m_powerMutex.get(), false);
  m_mainDisplay = sys::cgMainDisplayID();
  if (!updateComputerShape()) {
    throw DisplayInvalidException("failed to initialize computer shape");
  }
  try {
    m_screenSaver = std::make_unique<OSXScreenSaver>(m_events, getEventTarget());
    m_keyState = std::make_unique<OSXKeyState>(m_events, std::move(keyboardLayouts), languageSync);
    if (Settings::value(Settings::Core::PreventSleep).toBool()) {
      m_powerManager.disableSleep();
    }
    if (m_isPrimary && !sys::axIsProcessTrusted()) {
      throw std::runtime_error("assistive devices does not trust this process, allow it in system settings.");
    }
    m_displayCallbackRegistered = sys::cgDisplayRegisterReconfigurationCallback(
                                      displayReconfigurationCallback, this) == sys::kCGErrorSuccess;
    sys::installApplicationEventHandler(userSwitchCallback,
                                        {{sys::kEventClassSystem, sys::kEventSystemUserSessionDeactivated},
                                         {sys::kEventClassSystem, sys::kEventSystemUserSessionActivated}},
                                        this, m_sessionHandler);
    constructMouseButtonEventMap();
    m_events->addHandler(brimlock::EventTypes::ComputerConfirmSleep, getEventTarget(),
                         [this](const Event &event) { handleConfirmSleep(event); });
    m_events->addHandler(brimlock::EventTypes::ComputerCapturedInput, getEventTarget(),
                         [this](const Event &event) { handleCapturedInput(event); });
    *m_powerThreadReady = false;
    log("%z4starting watchSystemPowerThread");
    m_powerThread = std::make_unique<Thread>(
        std::make_unique<TMethodJob<OSXComputer>>(this, &OSXComputer::watchSystemPowerThread));
  } catch (...) {
    // The owned parts go with the members; the callbacks registered with the system do not.
    unregisterSystemCallbacks();
    throw;
  }
  m_events->adoptBuffer(new OSXEventQueueBuffer(m_events));
}

OSXComputer::~OSXComputer()
{
  disable();
  m_events->adoptBuffer(nullptr);
  stopPowerThread();
  m_powerThreadReady.reset();
  m_powerMutex.reset();
  unregisterSystemCallbacks();
  m_keyState.reset();
  m_screenSaver.reset();
  // The tap and power threads are gone: nothing posts for this computer any more.
  m_events->removeHandlers(this);
}

void OSXComputer::unregisterSystemCallbacks()
{
  m_events->removeHandler(brimlock::EventTypes::ComputerConfirmSleep, getEventTarget());
  m_events->removeHandler(brimlock::EventTypes::ComputerCapturedInput, getEventTarget());
  if (m_sessionHandler != nullptr) {
    sys::removeEventHandler(m_sessionHandler);
    m_sessionHandler = nullptr;
  }
  if (m_displayCallbackRegistered) {
    sys::cgDisplayRemoveReconfigurationCallback(displayReconfigurationCallback, this);
    m_displayCallbackRegistered = false;
  }
}

void OSXComputer::stopPowerThread()
{
  if (m_powerThread == nullptr) {
    return;
  }
  {
    Lock lock(m_powerMutex.get());
    while (!*m_powerThreadReady) {
      m_powerThreadReady->wait();
    }
    // The thread may not have reached its run loop yet (it first waits for the event queue): the
    // flag keeps it out of the loop, the block stops a loop that starts after all, and the
    // cancellation ends the wait for the queue.
    m_powerStopRequested = true;
  }
  log("%z4stopping watchSystemPowerThread");
  if (m_powerRunLoop) {
    sys::cfRunLoopPerformBlock(m_powerRunLoop, [] { sys::cfRunLoopStop(sys::cfRunLoopGetCurrent()); });
    sys::cfRunLoopWakeUp(m_powerRunLoop);
  }
  m_powerThread->cancel();
  m_powerThread->wait();
  m_powerThread.reset();
}

void *OSXComputer::getEventTarget() const
{
  return const_cast<OSXComputer *>(this);
}

IKeyState *OSXComputer::getKeyState() const
{
  return m_keyState.get();
}

void OSXComputer::enable()
{
  m_clipboardTimer = m_events->newTimer(1.0, nullptr);
  m_events->addHandler(brimlock::EventTypes::Timer, m_clipboardTimer,
                       [this](const Event &) { checkClipboards(); });
  m_trustTimer = m_events->newTimer(1.0, nullptr);
  m_events->addHandler(brimlock::EventTypes::Timer, m_trustTimer,
                       [this](const Event &) { checkAccessibility(); });

  sys::EventTapCallback callback = handleCGInputEvent;
  if (!m_isPrimary) {
    hideCursor();
    const Shape current = shape();
    fakeMouseMove(current.centerX, current.centerY);
    callback = handleCGInputEventSecondary;
  }
  m_tapPort =
      sys::cgEventTapCreate(sys::kCGHIDEventTap, sys::kCGHeadInsertEventTap, sys::kCGEventTapOptionDefault,
                            sys::kCGEventMaskForAllEvents, callback, this);
  if (!m_tapPort) {
    log("%z1failed to create quartz event tap");
    return;
  }
  m_tapSource = sys::cfMachPortCreateRunLoopSource(m_tapPort);
  if (!m_tapSource) {
    log("%z1failed to create a CFRunLoopSourceRef for the quartz event tap");
    return;
  }
  std::promise<void> started;
  std::future<void> running = started.get_future();
  m_tapThread = std::thread(&OSXComputer::tapThread, this, &started);
  running.wait();
}

void OSXComputer::tapThread(std::promise<void> *started)
{
  m_tapThreadId = std::this_thread::get_id();
  m_tapRunLoop = sys::cfRunLoopGetCurrent();
  sys::cfRunLoopAddSource(m_tapRunLoop, m_tapSource);
  started->set_value();
  sys::cfRunLoopRun();
  sys::cfRunLoopRemoveSource(m_tapRunLoop, m_tapSource);
}

void OSXComputer::disable()
{
  showCursor();
  if (m_tapThread.joinable()) {
    // The loop is stopped from inside, so that a stop sent before it runs is not lost. The
    // reference is cleared only once the thread has ended, so that no warp is scheduled on a
    // loop that no longer runs.
    sys::cfRunLoopPerformBlock(m_tapRunLoop, [] { sys::cfRunLoopStop(sys::cfRunLoopGetCurrent()); });
    sys::cfRunLoopWakeUp(m_tapRunLoop);
    m_tapThread.join();
    m_tapRunLoop = nullptr;
  }
  m_tapSource = nullptr;
  if (m_tapPort) {
    sys::cgEventTapEnable(m_tapPort, false);
    sys::cfMachPortInvalidate(m_tapPort);
    m_tapPort = nullptr;
  }
  for (EventQueueTimer **timer : {&m_clipboardTimer, &m_trustTimer}) {
    if (*timer != nullptr) {
      m_events->removeHandler(brimlock::EventTypes::Timer, *timer);
      m_events->deleteTimer(*timer);
      *timer = nullptr;
    }
  }
  m_onComputer = m_isPrimary;
}

void OSXComputer::enter()
{
  m_onComputer = true;
  showCursor();
  if (m_isPrimary) {
    sys::cgAssociateMouseAndMouseCursorPosition(true);
    sys::cgSetLocalEventsSuppressionInterval(0.0);
    return;
  }
  m_buttonState.reset();
  const sys::IOReturn result = sys::ioPMAssertionDeclareUserActivity(
      "Tolvane client entry", sys::kIOPMUserActiveLocal, m_userActivity);
  if (result != sys::kIOReturnSuccess) {
    log("%z2failed to declare user activity: %d", result);
  }
  sys::cgSetLocalEventsFilterDuringSuppressionState(sys::kCGEventFilterMaskPermitLocalMouseEvents |
                                                        sys::kCGEventFilterMaskPermitLocalKeyboardEvents |
                                                        sys::kCGEventFilterMaskPermitSystemDefinedEvents,
                                                    sys::kCGEventSuppressionStateSuppressionInterval);
  sys::cgSetLocalEventsFilterDuringSuppressionState(sys::kCGEventFilterMaskPermitLocalKeyboardEvents |
                                                        sys::kCGEventFilterMaskPermitSystemDefinedEvents,
                                                    sys::kCGEventSuppressionStateRemoteMouseDrag);
}

void OSXComputer::leave()
{
  hideCursor();
  if (m_isPrimary) {
    sys::cgSetLocalEventsSuppressionInterval(0.0001);
    sys::cgAssociateMouseAndMouseCursorPosition(false);
  }
  m_onComputer = false;
}

void OSXComputer::reconfigure(uint32_t activeSides)
{
  m_activeSides = activeSides;
  log("%z4active sides: %s (0x%02x)", sidesMaskToString(activeSides).c_str(), activeSides);
}

uint32_t OSXComputer::activeSides()
{
  return m_activeSides;
}

void OSXComputer::getCursorCenter(int32_t &x, int32_t &y) const
{
  const Shape current = shape();
  x = current.centerX;
  y = current.centerY;
}

bool OSXComputer::isAnyMouseButtonDown(uint32_t &buttonID) const
{
  if (m_buttonState.test(0)) {
    buttonID = 1;
    return true;
  }
  return sys::getCurrentButtonState() != 0;
}

void OSXComputer::updateButtons()
{
  m_buttonState.overwrite(sys::getCurrentButtonState());
}
