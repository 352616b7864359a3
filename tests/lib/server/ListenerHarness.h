#pragma once
// A client listener on a free loopback port with a real event queue, socket
// multiplexer and TCP sockets, driven from the test thread: the test runs the
// queue's loop until a condition holds (or a generous limit passes) and talks
// to the server through WireClient connections.
//
// The queue scales every timer it is asked for by a factor the test chooses,
// and records the periods asked for, so the 30-second handshake limit or the
// 9-second dead-client alarm can be checked as asked for and exercised in a
// fraction of the time.
#include "net/NetworkAddress.h"
#include "net/SocketMultiplexer.h"
#include "net/TCPSocketFactory.h"
#include "protocol/ProtocolTypes.h"
#include "runtime/BrimlockException.h"
#include "runtime/EventQueue.h"
#include "runtime/EventQueueTimer.h"
#include "runtime/ILogOutputter.h"
#include "runtime/Log.h"
#include "server/ClientListener.h"
#include "server/ClientProxy.h"
#include "server/IProtocolServer.h"
#include "support/ArchTestEnvironment.h"
#include "support/LogTestEnvironment.h"
#include "support/LoopbackPort.h"
#include "support/ScaledEventQueue.h"
#include "support/SettingsTlsPaths.h"
#include "support/WireClient.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class StubProtocolServer : public IProtocolServer
{
public:
  std::string protocolString() const override
  {
    if (m_throwOnDialect) {
      throw InvalidProtocolException();
    }
    return m_dialect;
  }
  std::size_t getMaximumClipboardSizeBytes() const override { return m_clipboardLimit; }
  std::vector<std::string> getKeyboardLayoutList() const override { return m_layouts; }

  std::string m_dialect = kDialectQuillet;
  bool m_throwOnDialect = false;
  std::size_t m_clipboardLimit = 1024 * 1024;
  std::vector<std::string> m_layouts = {"en", "de"};
};

// Keeps the lines of the process's log (made by the test environment) (without their time stamps) while it
// exists; the log runs at the debug level meanwhile.
class LogLines
{
public:
  LogLines()
  {
    m_log = Log::getInstance();
    m_filter = m_log->getFilter();
    m_log->setFilter(LogLevel::Level::Debug);
    m_log->insert(&m_recorder, true);
  }
  ~LogLines()
  {
    m_log->remove(&m_recorder);
    m_log->setFilter(m_filter);
  }

  QStringList linesWith(const QString &text) const
  {
    std::lock_guard lock(m_recorder.m_mutex);
    return m_recorder.m_lines.filter(text);
  }
  bool contains(const QString &text) const { return !linesWith(text).isEmpty(); }

private:
  struct Recorder : ILogOutputter
  {
    void open(const QString &) override {}
    void close() override {}
    bool write(LogLevel::Level, const QString &message) override
    {
      std::lock_guard lock(m_mutex);
      m_lines.append(message.section(QStringLiteral("] "), 1));
      return true;
    }
    mutable std::mutex m_mutex;
    QStringList m_lines;
  };

  Log *m_log;
  LogLevel::Level m_filter;
  Recorder m_recorder;
};

class ListenerHarness : public ::testing::Test
{
protected:
  ListenerHarness() : m_port(freeLoopbackPort()) {}

  ~ListenerHarness() override
  {
    m_taken.clear();
    m_listener.reset();
  }

  void startListener(double timeScale = 1.0, SecurityLevel level = SecurityLevel::PlainText)
  {
    m_events.m_scale = timeScale;
    NetworkAddress address("127.0.0.1", m_port);
    address.resolve();
    m_listener = std::make_unique<ClientListener>(
        address, std::make_unique<TCPSocketFactory>(&m_events, &m_multiplexer, settingsTlsPaths()), &m_events,
        level);
    m_listener->setServer(&m_server);
    m_events.addHandler(brimlock::EventTypes::ClientAccepted, m_listener.get(),
                        [this](const Event &) { ++m_acceptedEvents; });
  }

  // Runs the event loop until done() holds or the limit passes; returns done().
  bool runUntil(const std::function<bool()> &done, double limit = 10.0)
  {
    if (done()) {
      return true;
    }
    const double deadline = Arch::time() + limit;
    bool result = false;
    // One quit per run: on a busy machine the tick can come round again
    // before the loop reaches the quit, and a second one would wait in the
    // queue and end the next run at once.
    bool quitting = false;
    EventQueueTimer *tick = m_events.EventQueue::newTimer(0.005, nullptr);
    m_events.addHandler(brimlock::EventTypes::Timer, tick, [&](const Event &) {
      if (quitting) {
        return;
      }
      result = done();
      if (result || Arch::time() > deadline) {
        quitting = true;
        m_events.addEvent(Event(brimlock::EventTypes::Quit));
      }
    });
    try {
      m_events.loop();
    } catch (...) {
      m_events.removeHandler(brimlock::EventTypes::Timer, tick);
      m_events.deleteTimer(tick);
      throw;
    }
    m_events.removeHandler(brimlock::EventTypes::Timer, tick);
    m_events.deleteTimer(tick);
    return result;
  }

  // Runs the loop for a while regardless (to show that something does not happen).
  void runFor(double seconds)
  {
    const double until = Arch::time() + seconds;
    runUntil([until] { return Arch::time() > until; }, seconds + 5.0);
  }

  // The next packet from the server ("CALV" skipped when m_skipKeepAlive).
  std::string expectPacket(WireClient &client)
  {
    std::string body;
    const auto next = [&] {
      while (client.tryReadPacket(body)) {
        if (!m_skipKeepAlive || body != "CALV") {
          return true;
        }
      }
      return false;
    };
    if (!runUntil(next)) {
      ADD_FAILURE() << "no packet from the server";
    }
    return body;
  }

  bool expectClosed(WireClient &client, double limit = 10.0)
  {
    return runUntil([&] { return client.isClosed(); }, limit);
  }

  // Answers the hello for 1.minor under the name and sends the screen
  // information; the client's packets up to "CIAK" are taken.
  void handshake(WireClient &client, int minor, const std::string &name = "client")
  {
    expectPacket(client);
    client.sendPacket(wire::helloReply(kDialectQuillet, 1, minor, name));
    EXPECT_EQ(expectPacket(client), "QINF");
    if (minor == 8) {
      expectPacket(client);
    }
    client.sendPacket(wire::info(0, 0, 1920, 1080, 10, 10));
    EXPECT_EQ(expectPacket(client), "CIAK");
  }

  // A handshake, then the proxy the listener hands out (owned by the harness).
  ClientProxy *connect(WireClient &client, int minor, const std::string &name = "client")
  {
    handshake(client, minor, name);
    const std::size_t before = m_taken.size();
    runUntil([&] {
      if (std::unique_ptr<ClientProxy> proxy = m_listener->getNextClient()) {
        m_taken.push_back(std::move(proxy));
      }
      return m_taken.size() > before;
    });
    return m_taken.size() > before ? m_taken.back().get() : nullptr;
  }

  LogLines m_log;
  ScaledEventQueue m_events;
  SocketMultiplexer m_multiplexer;
  StubProtocolServer m_server;
  int m_port;
  std::unique_ptr<ClientListener> m_listener;
  std::vector<std::unique_ptr<ClientProxy>> m_taken;
  int m_acceptedEvents = 0;
  bool m_skipKeepAlive = false;
};
