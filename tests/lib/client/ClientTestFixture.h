#pragma once

// What the client tests share: their own settings files, the process's log
// kept line by line (from any thread), a real event queue driven by the test
// thread until a condition holds, and the events the client posts for the
// application, as text.

#include "client/Client.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/ILogOutputter.h"
#include "runtime/Log.h"
#include "settings/Settings.h"
#include "support/ArchTestEnvironment.h"
#include "support/IpcRecorder.h"
#include "support/ScaledEventQueue.h"
#include "support/TemporarySettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Something a test measures each time the queue is pumped.
class PumpWatcher
{
public:
  virtual ~PumpWatcher() = default;
  virtual void sample() = 0;
};

class ClientTestFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_client_tests");
    // The wire peer speaks plain TCP only.
    Settings::setValue(Settings::Security::TlsEnabled, false);
    m_log.setFilter(LogLevel::Level::Verbose);
    m_log.insert(new Recorder(*this), true);
    // The queue takes events into its buffer once a loop has started: start
    // one that ends at once, and drive the queue from the test from then on.
    m_events.addEvent(Event(brimlock::EventTypes::Quit));
    m_events.loop();
  }

  void TearDown() override { m_settings.tearDown(); }

  QString path(const QString &relative) const { return m_settings.path(relative); }

  // Dispatches events until the condition holds; false after the time limit.
  bool pumpUntil(const std::function<bool()> &condition, double seconds = 20.0)
  {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
      if (timer.elapsed() > seconds * 1000) {
        return false;
      }
      pumpOnce();
    }
    return true;
  }

  // Dispatches at most one event, waiting for it a moment.
  void pumpOnce()
  {
    if (m_pumpWatcher != nullptr) {
      m_pumpWatcher->sample();
    }
    Event event;
    if (m_events.getEvent(event, 0.01)) {
      m_events.dispatchEvent(event);
      Event::deleteData(event);
    }
  }

  // Dispatches what is due now and what it posts, for about the given time.
  void pumpFor(double seconds)
  {
    QElapsedTimer timer;
    timer.start();
    pumpUntil([&] { return timer.elapsed() > seconds * 1000; }, seconds + 5.0);
  }

  // Records the four events a Client posts on the computer's target as
  // "connected", "failed: <reason>", "refused: <reason>", "disconnected", and the kind of each
  // failure and refusal in m_failures.
  void recordClientEvents(void *target)
  {
    m_events.addHandler(brimlock::EventTypes::ClientConnected, target,
                        [this](const Event &) { m_clientEvents.push_back("connected"); });
    m_events.addHandler(brimlock::EventTypes::ClientDisconnected, target,
                        [this](const Event &) { m_clientEvents.push_back("disconnected"); });
    m_events.addHandler(brimlock::EventTypes::ClientConnectionFailed, target, [this](const Event &event) {
      const auto *info = static_cast<const Client::FailInfo *>(event.getData());
      m_clientEvents.push_back("failed: " + info->m_what);
      m_failures.push_back(info->m_failure);
    });
    m_events.addHandler(brimlock::EventTypes::ClientConnectionRefused, target, [this](const Event &event) {
      const auto *info = static_cast<const Client::FailInfo *>(event.getData());
      m_clientEvents.push_back("refused: " + info->m_what);
      m_failures.push_back(info->m_failure);
    });
  }

  bool logContains(const QString &text) const { return countLog(text) > 0; }
  int countLog(const QString &text) const
  {
    std::lock_guard lock(m_logMutex);
    return static_cast<int>(m_logLines.filter(text).size());
  }

  // Before the log, which writes into them until it is gone.
  mutable std::mutex m_logMutex;
  QStringList m_logLines;
  TemporarySettings m_settings;
  Log m_log{true};
  ScaledEventQueue m_events;
  IpcRecorder m_ipc;
  std::vector<std::string> m_clientEvents;
  // The kind of each failure and refusal, in order.
  std::vector<brimlock::core::ConnectionFailure> m_failures;
  PumpWatcher *m_pumpWatcher = nullptr;

private:
  class Recorder : public ILogOutputter
  {
  public:
    explicit Recorder(ClientTestFixture &owner) : m_owner(owner) {}
    void open(const QString &) override {}
    void close() override {}
    bool write(LogLevel::Level, const QString &message) override
    {
      std::lock_guard lock(m_owner.m_logMutex);
      m_owner.m_logLines.append(message.section(QStringLiteral("] "), 1));
      return true;
    }

  private:
    ClientTestFixture &m_owner;
  };
};
