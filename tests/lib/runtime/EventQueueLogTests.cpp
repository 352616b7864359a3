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
  // The process-wide log passes the queue's lines to this test while it runs.
  void SetUp() override
  {
    Log::getInstance()->setFilter(LogLevel::Level::Debug);
    Log::getInstance()->insert(&m_outputter, true);
  }
  void TearDown() override
  {
    Log::getInstance()->remove(&m_outputter);
    Log::getInstance()->setFilter(m_previousFilter);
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
  CapturingOutputter m_outputter{m_lines};
  LogLevel::Level m_previousFilter = Log::getInstance()->getFilter();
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
