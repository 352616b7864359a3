#include "EventQueueFixture.h"

#include "runtime/ILogOutputter.h"

#include <gtest/gtest.h>

#include <QStringList>

using brimlock::EventTypes;

namespace {

// Keeps the messages of every line the log writes.
class CapturingOutputter : public ILogOutputter
{
public:
  explicit CapturingOutputter(QStringList &lines) : m_lines(lines) {}

  void open(const QString &) override {}
  void close() override {}
  bool write(LogLevel::Level, const QString &message) override
  {
    m_lines.append(message);
    return true;
  }

private:
  QStringList &m_lines;
};

} // namespace

class EventQueueLogTest : public EventQueueTest
{
protected:
  void SetUp() override
  {
    m_log.setFilter(LogLevel::Level::Debug);
    m_log.insert(new CapturingOutputter(m_lines), true);
  }

  // The captured lines that end with the message.
  qsizetype count(const QString &message) const
  {
    qsizetype found = 0;
    for (const QString &line : m_lines) {
      found += line.endsWith(": " + message) ? 1 : 0;
    }
    return found;
  }

  QStringList m_lines;
};

TEST_F(EventQueueLogTest, LoopReportsReadinessAndEachPendingEvent)
{
  m_events->addEvent(Event(EventTypes::ClientConnected, &m_target));
  m_events->addEvent(Event(EventTypes::ClientConnected, &m_target));
  postQuit();
  EXPECT_EQ(m_events->loop(), 0);

  EXPECT_EQ(count("event queue is ready"), 1);
  EXPECT_EQ(count("add pending events to buffer"), 3);
}

TEST_F(EventQueueLogTest, AdoptBufferReportsTheEventsItDiscards)
{
  PayloadCounter counter;
  m_events->addHandler(EventTypes::ClientConnected, &m_target, [&](const Event &) {
    m_events->adoptBuffer(nullptr); // nothing waiting: nothing discarded
    for (int i = 0; i < 3; ++i) {
      m_events->addEvent(counter.make(EventTypes::StreamInputReady, &m_target));
    }
    m_events->adoptBuffer(nullptr);
    postQuit();
  });
  m_events->addEvent(Event(EventTypes::ClientConnected, &m_target));
  EXPECT_EQ(loopWithWatchdog(), 0);

  EXPECT_EQ(count("adopting new buffer"), 2);
  EXPECT_EQ(count("discarding 3 event(s)"), 1);
  EXPECT_EQ(m_lines.filter("discarding").size(), 1);
  EXPECT_EQ(counter.m_records, 3);
}
