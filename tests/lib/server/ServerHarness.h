#pragma once

// A server on simulated computers: the own computer "s" (1920x1080) behind a
// real brimlock::Computer and PrimaryClient, remote computers that record
// what they are sent, an event queue whose timers fire when the test says,
// a clock the test moves, and the reports to the GUI collected as
// "key=value" lines.

#include "ServerSettings.h"
#include "SimulatedClient.h"
#include "support/SimulatedServerComputer.h"

#include "computer/Computer.h"
#include "net/IpcSend.h"
#include "runtime/EventQueueTimer.h"
#include "server/Config.h"
#include "server/PrimaryClient.h"
#include "server/Server.h"
#include "support/ManualEventQueue.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Timers wait until fire() is called for them.
class TimerTestQueue : public ManualEventQueue
{
public:
  ~TimerTestQueue() override
  {
    for (auto &entry : m_timers) {
      delete entry.first;
    }
  }

  EventQueueTimer *newOneShotTimer(double seconds, void *target) override
  {
    auto *timer = new EventQueueTimer;
    m_timers[timer] = {seconds, target};
    return timer;
  }
  void deleteTimer(EventQueueTimer *timer) override
  {
    if (m_timers.erase(timer) != 0) {
      delete timer;
    }
  }

  std::size_t timerCount() const { return m_timers.size(); }
  // The one running timer with that period, or null.
  EventQueueTimer *findTimer(double seconds) const
  {
    for (const auto &[timer, entry] : m_timers) {
      if (entry.first == seconds) {
        return timer;
      }
    }
    return nullptr;
  }
  // Delivers the timer's event; a one-shot timer is then spent (its owner
  // still deletes it or forgets it, as after a real expiry).
  void fire(EventQueueTimer *timer)
  {
    const auto found = m_timers.find(timer);
    ASSERT_NE(found, m_timers.end());
    void *target = found->second.second != nullptr ? found->second.second : timer;
    dispatchEvent(Event(brimlock::EventTypes::Timer, target));
  }

private:
  std::map<EventQueueTimer *, std::pair<double, void *>> m_timers;
};

class ServerHarness : public ServerSettings
{
protected:
  void SetUp() override
  {
    ServerSettings::SetUp();
    brimlock::setIpcSendHandler([this](const QString &key, const QString &value) {
      m_reports.push_back((key + "=" + value).toStdString());
    });
    auto backEnd = std::make_unique<SimulatedServerComputer>(&m_events);
    m_platform = backEnd.get();
    m_computer = std::make_unique<brimlock::Computer>(std::move(backEnd), &m_events);
    addComputer("s");
    m_config.addComputer("s");
  }

  void TearDown() override
  {
    m_server.reset();
    m_primary.reset();
    m_computer.reset();
    brimlock::setIpcSendHandler({});
    ServerSettings::TearDown();
  }

  // A computer of the layout (not connected yet).
  void declare(const std::string &name, const QStringList &aliases = {})
  {
    addComputer(name, aliases);
    ASSERT_TRUE(m_config.addComputer(name));
  }

  // Whole sides, both ways unless oneWay.
  void link(const std::string &a, brimlock::server::Direction side, const std::string &b, bool oneWay = false)
  {
    ASSERT_TRUE(m_config.connect(a, side, 0.0f, 1.0f, b, 0.0f, 1.0f));
    if (!oneWay) {
      ASSERT_TRUE(m_config.connect(b, opposite(side), 0.0f, 1.0f, a, 0.0f, 1.0f));
    }
  }

  static brimlock::server::Direction opposite(brimlock::server::Direction side)
  {
    using brimlock::server::Direction;
    switch (side) {
    case Direction::Left:
      return Direction::Right;
    case Direction::Right:
      return Direction::Left;
    case Direction::Up:
      return Direction::Down;
    case Direction::Down:
      return Direction::Up;
    default:
      return Direction::None;
    }
  }

  void option(brimlock::server::OptionCode code, brimlock::server::OptionValue value)
  {
    m_config.addOption("", code, value);
  }

  void startServer()
  {
    m_primary = std::make_unique<PrimaryClient>("s", m_computer.get());
    m_server = std::make_unique<Server>(m_config, m_primary.get(), m_computer.get(), &m_events,
                                        [this]() { return m_now; });
    m_events.dispatchAll();
    m_platform->takeCalls();
  }

  // A connected remote computer, adopted by the server (owned by it).
  SimulatedClient *connect(const std::string &name, int32_t width = 1280, int32_t height = 800)
  {
    auto *client = new SimulatedClient(name, width, height);
    m_server->adoptClient(std::unique_ptr<BaseClientProxy>(client));
    m_events.dispatchAll();
    client->takeCalls();
    return client;
  }

  void disconnected(SimulatedClient *client)
  {
    m_events.addEvent(Event(brimlock::EventTypes::ClientProxyDisconnected, client));
    m_events.dispatchAll();
  }

  // Pointer motion as the own computer reports it.
  void moveOnServer(int32_t x, int32_t y)
  {
    m_events.addEvent(
        Event(brimlock::EventTypes::PrimaryMotionOnPrimary, m_platform, MotionInfo::alloc(x, y)));
    m_events.dispatchAll();
  }
  void moveOnClient(int32_t dx, int32_t dy)
  {
    m_events.addEvent(
        Event(brimlock::EventTypes::PrimaryMotionOnSecondary, m_platform, MotionInfo::alloc(dx, dy)));
    m_events.dispatchAll();
  }

  // A hotkey action's event, as the input filter delivers it.
  void action(brimlock::EventTypes type, EventData *data)
  {
    m_events.addEvent(Event(type, m_config.getInputFilter(), nullptr, Event::DeliverImmediately, data));
  }

  std::string activeName() const { return m_server->getActive()->getName(); }

  std::vector<std::string> takeReports()
  {
    std::vector<std::string> reports;
    reports.swap(m_reports);
    return reports;
  }

  TimerTestQueue m_events;
  brimlock::server::Config m_config{&m_events};
  SimulatedServerComputer *m_platform = nullptr;
  std::unique_ptr<brimlock::Computer> m_computer;
  std::unique_ptr<PrimaryClient> m_primary;
  std::unique_ptr<Server> m_server;
  double m_now = 100.0;
  std::vector<std::string> m_reports;
};
