#include "platform/macos/OSXScreenSaver.h"

#include "platform/macos/OSXScreenSaverUtil.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "runtime/Log.h"

#include <string>

namespace sys = brimlock::macos::sys;
using brimlock::log;

namespace {

constexpr const char *kScreenSaverEngine = "ScreenSaverEngine";

bool samePsn(const sys::ProcessSerialNumber &a, const sys::ProcessSerialNumber &b)
{
  return a.highLongOfPSN == b.highLongOfPSN && a.lowLongOfPSN == b.lowLongOfPSN;
}

} // namespace

OSXScreenSaver::OSXScreenSaver(IEventQueue *events, void *eventTarget)
    : m_eventTarget(eventTarget), m_events(events)
{
  m_pool = screenSaverUtilCreatePool();
  m_controller = screenSaverUtilCreateController();

  sys::installApplicationEventHandler(&OSXScreenSaver::launchTerminationCallback,
                                      {{sys::kEventClassApplication, sys::kEventAppLaunched},
                                       {sys::kEventClassApplication, sys::kEventAppTerminated}},
                                      this, m_launchHandler);

  if (isActive()) {
    sys::ProcessSerialNumber psn{0, sys::kNoProcess};
    while (sys::getNextProcess(psn) == sys::kNoErr) {
      std::string name;
      if (sys::getProcessInformationName(psn, name) != sys::kNoErr) {
        break;
      }
      if (name == kScreenSaverEngine) {
        m_saverProcess = psn;
        break;
      }
    }
  }
}

OSXScreenSaver::~OSXScreenSaver()
{
  sys::removeEventHandler(m_launchHandler);
  screenSaverUtilReleaseController(m_controller);
  screenSaverUtilReleasePool(m_pool);
}

void OSXScreenSaver::enable()
{
  m_enabled = true;
  screenSaverUtilEnable(m_controller);
}

void OSXScreenSaver::disable()
{
  m_enabled = false;
  screenSaverUtilDisable(m_controller);
}

void OSXScreenSaver::activate()
{
  screenSaverUtilActivate(m_controller);
}

void OSXScreenSaver::deactivate()
{
  screenSaverUtilDeactivate(m_controller, m_enabled);
}

bool OSXScreenSaver::isActive() const
{
  return screenSaverUtilIsActive(m_controller);
}

void OSXScreenSaver::processLaunched(const sys::ProcessSerialNumber &psn)
{
  std::string name;
  if (sys::copyProcessName(psn, name) != sys::kNoErr || name != kScreenSaverEngine) {
    return;
  }
  m_saverProcess = psn;
  log("%z5computer saver engine launched, enabled=%d", m_enabled);
  if (m_enabled) {
    m_events->addEvent(Event(brimlock::EventTypes::PrimaryScreensaverActivated, m_eventTarget));
  }
}

void OSXScreenSaver::processTerminated(const sys::ProcessSerialNumber &psn)
{
  if (!samePsn(psn, m_saverProcess)) {
    return;
  }
  log("%z5computer saver engine terminated, enabled=%d", m_enabled);
  if (m_enabled) {
    m_events->addEvent(Event(brimlock::EventTypes::PrimaryScreensaverDeactivated, m_eventTarget));
  }
  m_saverProcess = sys::ProcessSerialNumber{};
}

sys::OSStatus OSXScreenSaver::launchTerminationCallback(sys::CarbonHandlerCall *call,
                                                        const sys::CarbonEvent *event, void *userData)
{
  auto *self = static_cast<OSXScreenSaver *>(userData);
  sys::ProcessSerialNumber psn;
  std::uint32_t actualType = 0;
  std::size_t actualSize = 0;
  if (sys::getEventParameter(event, sys::kEventParamProcessID, sys::kTypeProcessSerialNumber, actualType,
                             actualSize, psn) == sys::kNoErr &&
      actualSize > 0 && actualType == sys::kTypeProcessSerialNumber) {
    switch (sys::getEventKind(event)) {
    case sys::kEventAppTerminated:
      self->processTerminated(psn);
      break;
    case sys::kEventAppLaunched:
      self->processLaunched(psn);
      break;
    default:
      break;
    }
  }
  return sys::callNextEventHandler(call, event);
}
