#pragma once

// The screen saver controller of the ScreenSaver framework, and Foundation autorelease pools.

#include <memory>

namespace brimlock::macos::sys {

struct ScreenSaverController;
using ScreenSaverControllerRef = std::shared_ptr<ScreenSaverController>;

// [ScreenSaverController controller], retained.
ScreenSaverControllerRef screenSaverControllerShared();
// setScreenSaverCanRun:, screenSaverStartNow, screenSaverStopNow, screenSaverIsRunning.
void screenSaverSetCanRun(const ScreenSaverControllerRef &controller, bool canRun);
void screenSaverStartNow(const ScreenSaverControllerRef &controller);
void screenSaverStopNow(const ScreenSaverControllerRef &controller);
bool screenSaverIsRunning(const ScreenSaverControllerRef &controller);

struct AutoreleasePool;
// [[NSAutoreleasePool alloc] init] and its release.
AutoreleasePool *nsAutoreleasePoolCreate();
void nsAutoreleasePoolRelease(AutoreleasePool *pool);

} // namespace brimlock::macos::sys
