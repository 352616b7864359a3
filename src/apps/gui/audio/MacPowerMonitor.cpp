#include "gui/audio/MacPowerMonitor.h"

#include "gui/audio/AudioPowerMonitor.h"

#include <QMetaObject>
#include <QPointer>

#include <stdexcept>

namespace brimlock::audio {

MacPowerMonitor::MacPowerMonitor(QObject *context, std::function<void()> callback) : QObject(nullptr)
{
  if (!callback) {
    throw std::invalid_argument("the power monitor needs a callback");
  }
  const QPointer<QObject> weak(context);
  const sys::NotificationBlock handler = [weak, callback](const std::string &) {
    if (weak.isNull()) {
      return;
    }
    // Checked again when it runs: a queued call may outlive the context.
    QMetaObject::invokeMethod(
        weak.data(),
        [weak, callback] {
          if (!weak.isNull()) {
            callback();
          }
        },
        Qt::AutoConnection);
  };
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
