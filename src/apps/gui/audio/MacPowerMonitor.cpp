#include "gui/audio/MacPowerMonitor.h"

#include "gui/audio/AudioPowerMonitor.h"

#include <stdexcept>

namespace brimlock::audio {

MacPowerMonitor::MacPowerMonitor(QObject *context, std::function<void()> callback) : QObject(nullptr)
{
  if (context == nullptr) {
    throw std::invalid_argument("the power monitor needs a context");
  }
  if (!callback) {
    throw std::invalid_argument("the power monitor needs a callback");
  }
  // The callback belongs to the connection, made here before any notification, and goes with
  // the context or the monitor. A notification for a context on another thread is a queued call
  // that carries nothing of its own: a posted functor would be shared with this thread under a
  // count kept inside Qt, and destroyed by whichever side lets go last.
  connect(this, &MacPowerMonitor::notified, context, std::move(callback));
  // The blocks run on this thread, and none runs once the destructor has removed them.
  const sys::NotificationBlock handler = [this](const std::string &) { emit notified(); };
  m_willSleep = sys::workspaceAddObserverOnMainQueue(sys::NSWorkspaceWillSleepNotification, handler);
  m_didWake = sys::workspaceAddObserverOnMainQueue(sys::NSWorkspaceDidWakeNotification, handler);
}

MacPowerMonitor::~MacPowerMonitor()
{
  for (const sys::NotificationObserverRef &observer : {m_willSleep, m_didWake}) {
    if (observer) {
      sys::workspaceRemoveObserver(observer);
    }
  }
}

std::unique_ptr<QObject> createAudioPowerMonitor(QObject *context, std::function<void()> callback)
{
  return std::make_unique<MacPowerMonitor>(context, std::move(callback));
}

} // namespace brimlock::audio
