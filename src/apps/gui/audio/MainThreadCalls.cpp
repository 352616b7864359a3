#include "gui/audio/MainThreadCalls.h"

#include <QCoreApplication>

#include <utility>

namespace brimlock::audio {

void MainThreadCalls::post(std::function<void()> call)
{
  if (QCoreApplication::instance() == nullptr) {
    return;
  }
  MainThreadCalls &calls = relay();
  bool wasEmpty = false;
  {
    const std::lock_guard lock(calls.m_mutex);
    wasEmpty = calls.m_calls.empty();
    calls.m_calls.push_back(std::move(call));
  }
  if (wasEmpty) {
    QMetaObject::invokeMethod(&calls, "runPosted", Qt::QueuedConnection);
  }
}

// Made by the first thread that posts and handed to the main thread before any other can see it.
// Never destroyed: media threads may still post while static objects are torn down.
MainThreadCalls &MainThreadCalls::relay()
{
  static MainThreadCalls *const made = [] {
    auto *calls = new MainThreadCalls;
    calls->moveToThread(QCoreApplication::instance()->thread());
    return calls;
  }();
  return *made;
}

void MainThreadCalls::runPosted()
{
  for (;;) {
    std::function<void()> call;
    {
      const std::lock_guard lock(m_mutex);
      if (m_calls.empty()) {
        return;
      }
      call = std::move(m_calls.front());
      m_calls.pop_front();
    }
    call();
  }
}

} // namespace brimlock::audio
