// The audio controller hears of every sleep and every wake while it exists, and of nothing once
// it or the monitor is gone.

#include "gui/audio/AudioPowerMonitor.h"
#include "gui/audio/sys/Workspace.h"
#include "standin/audio/SimulatedWorkspace.h"
#include "support/QtApplication.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using brimlock::standin::SimulatedWorkspace;
namespace sys = brimlock::audio::sys;

class PowerMonitor : public ::testing::Test
{
protected:
  PowerMonitor() { SimulatedWorkspace::reset(); }

  std::unique_ptr<QObject> context = std::make_unique<QObject>();
  int calls = 0;
};

TEST_F(PowerMonitor, aSleepAndAWakeEachRunTheCallback)
{
  const auto monitor = brimlock::audio::createAudioPowerMonitor(context.get(), [this] { ++calls; });
  EXPECT_EQ(monitor->parent(), nullptr);
  SimulatedWorkspace::post(sys::NSWorkspaceWillSleepNotification);
  EXPECT_EQ(calls, 1);
  SimulatedWorkspace::post(sys::NSWorkspaceDidWakeNotification);
  EXPECT_EQ(calls, 2);
  SimulatedWorkspace::post("NSWorkspaceScreensDidSleepNotification");
  EXPECT_EQ(calls, 2);
}

TEST_F(PowerMonitor, nothingRunsOnceTheContextIsGone)
{
  const auto monitor = brimlock::audio::createAudioPowerMonitor(context.get(), [this] { ++calls; });
  context.reset();
  SimulatedWorkspace::post(sys::NSWorkspaceWillSleepNotification);
  SimulatedWorkspace::post(sys::NSWorkspaceDidWakeNotification);
  EXPECT_EQ(calls, 0);
}

TEST_F(PowerMonitor, destroyingTheMonitorEndsTheWatch)
{
  auto monitor = brimlock::audio::createAudioPowerMonitor(context.get(), [this] { ++calls; });
  EXPECT_EQ(SimulatedWorkspace::observerCount(), 2u);
  monitor.reset();
  EXPECT_EQ(SimulatedWorkspace::observerCount(), 0u);
  SimulatedWorkspace::post(sys::NSWorkspaceWillSleepNotification);
  EXPECT_EQ(calls, 0);
}

TEST_F(PowerMonitor, theCallbackRunsOnTheContextsOwnThread)
{
  ensureQtApplication("tolvane_gui_audio_tests");
  QThread thread;
  thread.start();
  context->moveToThread(&thread);
  std::promise<std::thread::id> ran;
  const auto monitor = brimlock::audio::createAudioPowerMonitor(
      context.get(), [&ran] { ran.set_value(std::this_thread::get_id()); });
  SimulatedWorkspace::post(sys::NSWorkspaceDidWakeNotification);
  std::future<std::thread::id> where = ran.get_future();
  ASSERT_EQ(where.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(where.get(), std::this_thread::get_id());
  thread.quit();
  thread.wait();
}

// Notifications that follow each other closely all reach a context on another thread, each
// running the callback once.
TEST_F(PowerMonitor, everyNotificationReachesAContextOnAnotherThread)
{
  ensureQtApplication("tolvane_gui_audio_tests");
  QThread thread;
  thread.start();
  context->moveToThread(&thread);
  constexpr int kNotifications = 200;
  std::atomic<int> ran{0};
  std::promise<void> all;
  const auto monitor = brimlock::audio::createAudioPowerMonitor(context.get(), [&] {
    if (++ran == kNotifications) {
      all.set_value();
    }
  });
  for (int i = 0; i < kNotifications; ++i) {
    SimulatedWorkspace::post(i % 2 == 0 ? sys::NSWorkspaceWillSleepNotification
                                        : sys::NSWorkspaceDidWakeNotification);
  }
  EXPECT_EQ(all.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  thread.quit();
  thread.wait();
  EXPECT_EQ(ran.load(), kNotifications);
}

TEST_F(PowerMonitor, refusesAnEmptyCallback)
{
  EXPECT_THROW(brimlock::audio::createAudioPowerMonitor(context.get(), {}), std::invalid_argument);
  EXPECT_EQ(SimulatedWorkspace::observerCount(), 0u);
}

TEST_F(PowerMonitor, refusesANullContext)
{
  EXPECT_THROW(brimlock::audio::createAudioPowerMonitor(nullptr, [this] { ++calls; }), std::invalid_argument);
  EXPECT_EQ(SimulatedWorkspace::observerCount(), 0u);
}

} // namespace
