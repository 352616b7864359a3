#include "net/StreamFilter.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/Log.h"
#include "support/ArchTestEnvironment.h"
#include "support/LogTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using brimlock::EventTypes;

namespace {

// A stream that holds a few bytes and tells when it is deleted.
class FakeStream : public brimlock::IStream
{
public:
  explicit FakeStream(bool *deleted = nullptr) : m_deleted(deleted) {}
  ~FakeStream() override
  {
    if (m_deleted != nullptr) {
      *m_deleted = true;
    }
  }

  void close() override { m_closed = true; }
  uint32_t read(void *buffer, uint32_t n) override
  {
    n = std::min<uint32_t>(n, static_cast<uint32_t>(m_data.size()));
    std::memcpy(buffer, m_data.data(), n);
    m_data.erase(0, n);
    return n;
  }
  void write(const void *buffer, uint32_t n) override
  {
    m_written.append(static_cast<const char *>(buffer), n);
  }
  void flush() override { ++m_flushes; }
  void shutdownInput() override {}
  void shutdownOutput() override {}
  void *getEventTarget() const override { return const_cast<FakeStream *>(this); }
  bool isReady() const override { return !m_data.empty(); }
  uint32_t getSize() const override { return static_cast<uint32_t>(m_data.size()); }

  std::string m_data = "payload";
  std::string m_written;
  int m_flushes = 0;
  bool m_closed = false;

private:
  bool *m_deleted;
};

class StreamFilterTest : public ::testing::Test
{
protected:
  EventQueue m_events;
};

} // namespace

TEST_F(StreamFilterTest, PassesOperationsToTheWrappedStream)
{
  FakeStream stream;
  StreamFilter filter(&m_events, &stream, false);
  EXPECT_EQ(filter.getStream(), &stream);
  EXPECT_FALSE(filter.adoptedStream());
  EXPECT_TRUE(filter.isReady());
  EXPECT_EQ(filter.getSize(), 7u);
  char buffer[8] = {};
  EXPECT_EQ(filter.read(buffer, 3), 3u);
  EXPECT_STREQ(buffer, "pay");
  filter.write("out", 3);
  filter.flush();
  filter.close();
  EXPECT_EQ(stream.m_written, "out");
  EXPECT_EQ(stream.m_flushes, 1);
  EXPECT_TRUE(stream.m_closed);
  EXPECT_EQ(filter.getEventTarget(), &filter);
}

TEST_F(StreamFilterTest, EventsOfTheWrappedStreamReachTheFiltersHandlersWithTheirData)
{
  FakeStream stream;
  StreamFilter filter(&m_events, &stream, false);

  std::vector<std::pair<EventTypes, void *>> seen;
  for (auto type : {EventTypes::StreamInputReady, EventTypes::SocketDisconnected}) {
    m_events.addHandler(type, filter.getEventTarget(),
                        [&](const Event &event) { seen.emplace_back(event.getType(), event.getData()); });
  }

  int data = 0;
  EXPECT_TRUE(m_events.dispatchEvent(Event(EventTypes::StreamInputReady, stream.getEventTarget(), &data)));
  EXPECT_TRUE(m_events.dispatchEvent(Event(EventTypes::SocketDisconnected, stream.getEventTarget())));
  EXPECT_EQ(seen, (std::vector<std::pair<EventTypes, void *>>{{EventTypes::StreamInputReady, &data},
                                                              {EventTypes::SocketDisconnected, nullptr}}));
}

// A stream handed to a filter keeps what was queued for it (input or its end may arrive while the
// previous reader lets go); a filter that is gone takes what was queued for it along, even when it
// is deleted by a handler of its own events.
TEST_F(StreamFilterTest, QueuedEventsFollowTheStreamIntoTheFilterAndDieWithTheFilter)
{
  FakeStream stream;
  std::vector<EventTypes> seen;
  auto record = [&](const Event &event) { seen.push_back(event.getType()); };
  m_events.addHandler(EventTypes::StreamInputReady, stream.getEventTarget(), record);
  m_events.addEvent(Event(EventTypes::StreamInputReady, stream.getEventTarget()));
  m_events.addEvent(Event(EventTypes::StreamInputShutdown, stream.getEventTarget()));
  m_events.removeHandler(EventTypes::StreamInputReady, stream.getEventTarget());

  auto filter = std::make_unique<StreamFilter>(&m_events, &stream, false);
  void *filterTarget = filter->getEventTarget();
  m_events.addEvent(Event(EventTypes::ClientConnected, filterTarget));
  m_events.addEvent(Event(EventTypes::Quit));
  m_events.addHandler(EventTypes::StreamInputReady, filterTarget, record);
  m_events.addHandler(EventTypes::StreamInputShutdown, filterTarget, [&](const Event &event) {
    record(event);
    filter.reset();
    // A later object registering where the filter was.
    m_events.addHandler(EventTypes::ClientConnected, filterTarget, record);
  });
  m_events.loop();

  EXPECT_EQ(seen, (std::vector<EventTypes>{EventTypes::StreamInputReady, EventTypes::StreamInputShutdown}));
  m_events.removeHandlers(filterTarget);
}

TEST_F(StreamFilterTest, AnAdoptedStreamDiesWithTheFilterAndAnotherSurvivesWithoutItsHandlers)
{
  bool deleted = false;
  {
    StreamFilter filter(&m_events, new FakeStream(&deleted), true);
    EXPECT_TRUE(filter.adoptedStream());
  }
  EXPECT_TRUE(deleted);

  deleted = false;
  FakeStream stream(&deleted);
  {
    StreamFilter filter(&m_events, &stream, false);
  }
  EXPECT_FALSE(deleted);
  EXPECT_FALSE(m_events.dispatchEvent(Event(EventTypes::StreamInputReady, stream.getEventTarget())));
}
