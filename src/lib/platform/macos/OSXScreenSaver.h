#pragma once

#include "platform/macos/IScreenSaver.h"
#include "platform/macos/sys/ApplicationEvents.h"
#include "platform/macos/sys/ScreenSaver.h"

class IEventQueue;

// The macOS screen saver: watches the "ScreenSaverEngine" process start and end through the
// application launch and termination events, and reports them to the event target as
// PrimaryScreensaverActivated and PrimaryScreensaverDeactivated while enabled.
//
// The launch and termination handler runs on the main thread, where the system delivers
// application events; it only posts events and records the screen saver's process. The control
// operations run on the core thread.
class OSXScreenSaver : public IScreenSaver
{
public:
  OSXScreenSaver(IEventQueue *events, void *eventTarget);
  OSXScreenSaver(const OSXScreenSaver &) = delete;
  OSXScreenSaver &operator=(const OSXScreenSaver &) = delete;
  ~OSXScreenSaver() override;

  void enable() override;
  void disable() override;
  void activate() override;
  void deactivate() override;
  bool isActive() const override;

private:
  void processLaunched(const brimlock::macos::sys::ProcessSerialNumber &psn);
  void processTerminated(const brimlock::macos::sys::ProcessSerialNumber &psn);
  static brimlock::macos::sys::OSStatus
  launchTerminationCallback(brimlock::macos::sys::CarbonHandlerCall *call,
                            const brimlock::macos::sys::CarbonEvent *event, void *userData);

  void *m_eventTarget;
  bool m_enabled = true;
  brimlock::macos::sys::ScreenSaverControllerRef m_controller;
  brimlock::macos::sys::AutoreleasePool *m_pool = nullptr;
  brimlock::macos::sys::EventHandlerRef m_launchHandler = nullptr;
  brimlock::macos::sys::ProcessSerialNumber m_saverProcess;
  IEventQueue *m_events;
};
