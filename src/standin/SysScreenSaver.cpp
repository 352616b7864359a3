// The screen saver controller and autorelease pools of the simulated Mac.

#include "SimulatorState.h"
#include "platform/macos/sys/ScreenSaver.h"

namespace brimlock::macos::sys {

ScreenSaverControllerRef screenSaverControllerShared()
{
  static const ScreenSaverControllerRef s_controller = std::make_shared<ScreenSaverController>();
  return s_controller;
}

void screenSaverSetCanRun(const ScreenSaverControllerRef &controller, bool canRun)
{
  if (controller) {
    standin::LockedState()->screenSaverCanRun = canRun;
  }
}

void screenSaverStartNow(const ScreenSaverControllerRef &controller)
{
  standin::LockedState state;
  if (controller && state->screenSaverCanRun &&
      !standin::SimulatedComputer::instance().screenSaverRunning()) {
    state->launch(standin::kScreenSaverEngine);
  }
}

void screenSaverStopNow(const ScreenSaverControllerRef &controller)
{
  standin::LockedState state;
  if (!controller) {
    return;
  }
  for (const auto &process : std::vector<standin::SimulatorState::Process>(state->processes)) {
    if (process.name == standin::kScreenSaverEngine) {
      state->terminate(process.psn);
    }
  }
}

bool screenSaverIsRunning(const ScreenSaverControllerRef &controller)
{
  return controller && standin::SimulatedComputer::instance().screenSaverRunning();
}

AutoreleasePool *nsAutoreleasePoolCreate()
{
  ++standin::LockedState()->openPools;
  return new AutoreleasePool;
}

void nsAutoreleasePoolRelease(AutoreleasePool *pool)
{
  if (pool != nullptr) {
    --standin::LockedState()->openPools;
    delete pool;
  }
}

} // namespace brimlock::macos::sys
