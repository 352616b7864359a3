#include "platform/macos/OSXPowerManager.h"

#include "platform/macos/sys/Power.h"
#include "runtime/Log.h"

namespace sys = brimlock::macos::sys;

OSXPowerManager::~OSXPowerManager()
{
  if (m_assertion != 0) {
    sys::ioPMAssertionRelease(m_assertion);
  }
}

void OSXPowerManager::disableSleep()
{
  if (m_assertion != 0) {
    return;
  }
  sys::IOPMAssertionID assertion = 0;
  if (sys::ioPMAssertionCreateWithName(sys::kIOPMAssertionTypePreventUserIdleDisplaySleep,
                                       sys::kIOPMAssertionLevelOn, "Tolvane application",
                                       assertion) != sys::kIOReturnSuccess) {
    m_assertion = 0;
    brimlock::log("%z1failed to disable system idle sleep");
    return;
  }
  m_assertion = assertion;
}
