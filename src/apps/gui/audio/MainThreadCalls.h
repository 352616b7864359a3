#pragma once

// Calls that other threads (the media machinery's) hand to the main thread, run there in the
// order they were posted.
//
// A posted call is moved into a queue under a mutex, and only the main thread takes it out, runs
// it and destroys it: nothing it captured is shared between the two threads, and the mutex orders
// the poster's last touch before the main thread's first. The main thread is woken by a call
// invoked by name with no arguments, posted only when the queue was empty, so one wake-up at most
// is pending.

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace brimlock::audio {

class MainThreadCalls : public QObject
{
  Q_OBJECT

public:
  // Any thread: queues call for the main thread, keeping no copy of it. Without an application
  // object there is no main thread to run it, and call is dropped.
  static void post(std::function<void()> call);

private:
  MainThreadCalls() = default;

  static MainThreadCalls &relay();

  // Main thread: runs the queued calls one by one, each taken out under the lock and run and
  // destroyed outside it. Taking them one at a time keeps their order even when a call runs a
  // nested event loop that wakes this again.
  Q_INVOKABLE void runPosted();

  std::mutex m_mutex;
  std::deque<std::function<void()>> m_calls;
};

} // namespace brimlock::audio
