#pragma once

// The macOS power monitor: watches the workspace's will-sleep and did-wake notifications.
//
// Runs on the main thread: created and destroyed there, notified through the main queue. The
// callback reaches the context object by an automatic invocation (at once on the context's own
// thread, queued otherwise) and only while the context exists; it holds no reference that keeps
// the context alive.

#include "gui/audio/sys/Workspace.h"

#include <QObject>

#include <functional>

namespace brimlock::audio {

class MacPowerMonitor : public QObject
{
public:
  MacPowerMonitor(QObject *context, std::function<void()> callback);
  ~MacPowerMonitor() override;

private:
  sys::NotificationObserverRef m_willSleep;
  sys::NotificationObserverRef m_didWake;
};

} // namespace brimlock::audio
