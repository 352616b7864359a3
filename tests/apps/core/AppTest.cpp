#include "core/App.h"
#include "platform/macos/sys/ProcessType.h"
#include "runtime/DisplayException.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/ExitEventData.h"
#include "settings/Settings.h"
#include "standin/SimulatedComputer.h"
#include "support/LogTestEnvironment.h"
#include "support/TemporarySettings.h"

#include "QtTestSupport.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// A mode whose configuration and main loop a test chooses.
class TestApp : public App
{
public:
  explicit TestApp(IEventQueue *events) : App(events, QStringLiteral("tolvane-core")) {}

  std::function<void(App &)> onLoadConfig = [](App &) {};
  std::function<int(App &)> onMainLoop = [](App &app) { return app.getEvents()->loop(); };

  void parseArgs() override {}
  void loadConfig() override { onLoadConfig(*this); }
  bool loadConfig(const QString &) override { return true; }
  int start() override
  {
    initApp();
    return mainLoop();
  }
  int runInner(int (*startFunc)()) override { return startFunc(); }
  void startNode() override {}
  int mainLoop() override { return onMainLoop(*this); }
  const char *daemonName() const override { return "tolvane-test"; }
  brimlock::Computer *createComputer() override { return nullptr; }
};

class AppTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    qtApplication();
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_core_app_tests");
  }

  void TearDown() override { m_settings.tearDown(); }

  // Runs the application on its own core thread, as the program does, and returns its exit code.
  int runOnCoreThread(TestApp &app)
  {
    QThread thread;
    app.run(thread);
    EXPECT_TRUE(thread.wait(60000));
    EXPECT_EQ(app.thread(), QThread::currentThread());
    return app.exitCode();
  }

  TemporarySettings m_settings;
  EventQueue m_events;
};

TEST_F(AppTest, QuitFromTheMainThreadEndsTheWorkWithCodeZero)
{
  TestApp app(&m_events);
  QThread thread;
  app.run(thread);
  m_events.waitForReady();
  app.quit(); // as the IPC server's stop request does
  ASSERT_TRUE(thread.wait(60000));
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_EQ(app.thread(), QThread::currentThread());
  EXPECT_EQ(brimlock::standin::SimulatedComputer::instance().lastProcessTransform(),
            brimlock::macos::sys::kProcessTransformToBackgroundApplication);
}

TEST_F(AppTest, WhatEndsTheWorkBecomesItsExitCode)
{
  struct Case
  {
    const char *name;
    std::function<int(App &)> mainLoop;
    int expected;
  } cases[] = {
      {"bye",
       [](App &self) {
         self.bye(4);
         return 0;
       },
       4},
      {"quit with a code",
       [](App &self) {
         self.getEvents()->addEvent(
             Event(brimlock::EventTypes::Quit, nullptr, nullptr, Event::NoFlags, new ExitEventData(7)));
         return self.getEvents()->loop();
       },
       7},
      {"computer error",
       [](App &self) {
         self.handleComputerError();
         return self.getEvents()->loop();
       },
       0},
      {"runtime error", [](App &) -> int { throw std::runtime_error("broken"); }, 1},
      {"other exception", [](App &) -> int { throw std::logic_error("broken"); }, 1},
      {"not an exception", [](App &) -> int { throw 42; }, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app(&m_events);
    app.onMainLoop = c.mainLoop;
    EXPECT_EQ(runOnCoreThread(app), c.expected);
  }
}

TEST_F(AppTest, ByeWhileInitialisingEndsWithItsCode)
{
  TestApp app(&m_events);
  app.onLoadConfig = [](App &self) { self.bye(4); };
  app.onMainLoop = [](App &) -> int { throw std::logic_error("the main loop must not run"); };
  EXPECT_EQ(runOnCoreThread(app), 4);
}

TEST_F(AppTest, LogLevelComesFromTheSettings)
{
  struct Case
  {
    const char *level;
    LogLevel::Level expected;
  } cases[] = {{"debug", LogLevel::Level::Debug},
               {"VERBOSE", LogLevel::Level::Verbose},
               {"no-such-level", LogLevel::Level::Info}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    Settings::setValue(Settings::Log::Level, QString::fromUtf8(c.level));
    TestApp app(&m_events);
    LogLevel::Level seen = LogLevel::Level::Print;
    app.onMainLoop = [&seen](App &) {
      seen = Log::getInstance()->getFilter();
      return 0;
    };
    EXPECT_EQ(runOnCoreThread(app), 0);
    EXPECT_EQ(seen, c.expected);
  }
  Log::getInstance()->setFilter(LogLevel::Level::Info);
}

TEST_F(AppTest, AnEmptyLogLevelEndsWithCodeThree)
{
  Settings::setValue(Settings::Log::Level, QString(""));
  TestApp app(&m_events);
  EXPECT_EQ(runOnCoreThread(app), 3);
}

TEST_F(AppTest, LogFileReceivesTheLinesWhenTheSettingsAskForIt)
{
  const QString path = m_settings.path("core.log");
  Settings::setValue(Settings::Log::File, path);
  Settings::setValue(Settings::Log::ToFile, true);
  TestApp app(&m_events);
  app.onMainLoop = [](App &self) {
    self.bye(6);
    return 0;
  };
  EXPECT_EQ(runOnCoreThread(app), 6);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("core stopped with error code: 6"));
}

TEST_F(AppTest, NoLogFileUnlessTheSettingsAskForIt)
{
  const QString path = m_settings.path("core.log");
  Settings::setValue(Settings::Log::File, path);
  TestApp app(&m_events);
  app.onMainLoop = [](App &) { return 0; };
  EXPECT_EQ(runOnCoreThread(app), 0);
  EXPECT_FALSE(QFile::exists(path));
}

} // namespace
