#pragma once

// Thin wrappers over the system's screen saver controller.

#include "platform/macos/sys/ScreenSaver.h"

brimlock::macos::sys::AutoreleasePool *screenSaverUtilCreatePool();
void screenSaverUtilReleasePool(brimlock::macos::sys::AutoreleasePool *pool);
// The shared controller, retained.
brimlock::macos::sys::ScreenSaverControllerRef screenSaverUtilCreateController();
void screenSaverUtilReleaseController(brimlock::macos::sys::ScreenSaverControllerRef &controller);
// May run.
void screenSaverUtilEnable(const brimlock::macos::sys::ScreenSaverControllerRef &controller);
// May not run.
void screenSaverUtilDisable(const brimlock::macos::sys::ScreenSaverControllerRef &controller);
// May run, and starts now.
void screenSaverUtilActivate(const brimlock::macos::sys::ScreenSaverControllerRef &controller);
// Stops now, then may run exactly when isEnabled.
void screenSaverUtilDeactivate(const brimlock::macos::sys::ScreenSaverControllerRef &controller,
                               bool isEnabled);
bool screenSaverUtilIsActive(const brimlock::macos::sys::ScreenSaverControllerRef &controller);
