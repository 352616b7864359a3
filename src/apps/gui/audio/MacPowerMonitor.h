#pragma once

// The macOS power monitor: watches the workspace's will-sleep and did-wake notifications.
//
// Runs on the main thread: created and destroyed there, notified through the main queue. The
// callback reaches the context object through a connection (at once where the context lives on
// the main thread, queued to the context's thread otherwise) and only while the context exists;
// it holds no reference that keeps the context alive.

#include "gui/audio/sys/Workspace.h"

#include <QObject>

#include <functional>

namespace brimlock::audio {

class MacPowerMonitor : public QObject
{
  Q_OBJECT

public:
  MacPowerMonitor(QObject *context, std::function<void()> callback);
  ~MacPowerMonitor() override;

signals:
  // A sleep or a wake.
  void notified();

private:
  sys::NotificationObserverRef m_willSleep;
  sys::NotificationObserverRef m_didWake;
};

} // namespace brimlock::audio
