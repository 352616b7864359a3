#include "platform/macos/OSXScreenSaverUtil.h"

namespace sys = brimlock::macos::sys;

sys::AutoreleasePool *screenSaverUtilCreatePool()
{
  return sys::nsAutoreleasePoolCreate();
}

void screenSaverUtilReleasePool(sys::AutoreleasePool *pool)
{
  sys::nsAutoreleasePoolRelease(pool);
}

sys::ScreenSaverControllerRef screenSaverUtilCreateController()
{
  return sys::screenSaverControllerShared();
}

void screenSaverUtilReleaseController(sys::ScreenSaverControllerRef &controller)
{
  controller.reset();
}

void screenSaverUtilEnable(const sys::ScreenSaverControllerRef &controller)
{
  sys::screenSaverSetCanRun(controller, true);
}

void screenSaverUtilDisable(const sys::ScreenSaverControllerRef &controller)
{
  sys::screenSaverSetCanRun(controller, false);
}

void screenSaverUtilActivate(const sys::ScreenSaverControllerRef &controller)
{
  sys::screenSaverSetCanRun(controller, true);
  sys::screenSaverStartNow(controller);
}

void screenSaverUtilDeactivate(const sys::ScreenSaverControllerRef &controller, bool isEnabled)
{
  sys::screenSaverStopNow(controller);
  sys::screenSaverSetCanRun(controller, isEnabled);
}

bool screenSaverUtilIsActive(const sys::ScreenSaverControllerRef &controller)
{
  return sys::screenSaverIsRunning(controller);
}
