#pragma once

#include "CountingPayload.h"

#include "runtime/Arch.h"
#include "runtime/EventQueue.h"
#include "runtime/ExitEventData.h"
#include "runtime/Log.h"
#include "support/LogTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// One queue, as the application makes it (the platform object and the process-wide log come from
// the test environment).
class EventQueueTest : public ::testing::Test
{
protected:
  // Events carrying a plain number as data (with DontFreeData, nothing to release).
  static Event numbered(brimlock::EventTypes type, void *target, std::uintptr_t number)
  {
    return Event(type, target, reinterpret_cast<void *>(number), Event::DontFreeData);
  }
  static std::uintptr_t numberOf(const Event &event)
  {
    return reinterpret_cast<std::uintptr_t>(event.getData());
  }

  void postQuit() { m_events->addEvent(Event(brimlock::EventTypes::Quit)); }

  // Runs the loop on this thread; a watchdog posts Quit with code WatchdogCode if it has not
  // returned within the limit, so a starved or stuck loop fails the test instead of hanging it.
  int loopWithWatchdog(double seconds = 10.0);

  static constexpr int WatchdogCode = 99;

  std::unique_ptr<EventQueue> m_events = std::make_unique<EventQueue>();
  int m_target = 0;
};

inline int EventQueueTest::loopWithWatchdog(double seconds)
{
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return finished; })) {
      m_events->addEvent(Event(brimlock::EventTypes::Quit, nullptr, nullptr, Event::NoFlags,
                               new ExitEventData(WatchdogCode)));
    }
  });
  const int code = m_events->loop();
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  done.notify_all();
  watchdog.join();
  return code;
}
