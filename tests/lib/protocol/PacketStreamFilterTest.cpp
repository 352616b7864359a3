#include "protocol/PacketStreamFilter.h"
#include "protocol/MessageTooLongException.h"

#include "WireBytes.h"
#include "support/ArchTestEnvironment.h"
#include "support/ManualEventQueue.h"
#include "support/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using brimlock::EventTypes;
using wire::be32;
using wire::packet;

using namespace std::string_literals;

namespace {

class PacketFilterTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (EventTypes type : {EventTypes::StreamInputReady, EventTypes::StreamInputShutdown,
                            EventTypes::StreamInputFormatError, EventTypes::SocketDisconnected}) {
      m_events.addHandler(type, m_filter.getEventTarget(),
                          [this, type](const Event &) { m_seen.push_back(type); });
    }
  }

  void receive(const std::string &bytes)
  {
    m_socket->deliver(bytes);
    m_events.dispatchAll();
  }
  void endInput()
  {
    m_socket->endInput();
    m_events.dispatchAll();
  }
  std::string read(std::uint32_t n)
  {
    std::string out(n, '\0');
    out.resize(m_filter.read(out.data(), n));
    m_events.dispatchAll();
    return out;
  }

  ManualEventQueue m_events;
  MemoryStream *m_socket = new MemoryStream(&m_events);
  PacketStreamFilter m_filter{&m_events, m_socket, true};
  std::vector<EventTypes> m_seen;
};

using Seen = std::vector<EventTypes>;

TEST_F(PacketFilterTest, BodyAtTheLimitIsDelivered)
{
  const std::string body(PacketStreamFilter::kMaxPacketSize, 'x');
  receive(packet(body));
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputReady});
  EXPECT_EQ(m_filter.getSize(), PacketStreamFilter::kMaxPacketSize);
  EXPECT_EQ(read(PacketStreamFilter::kMaxPacketSize), body);
}

TEST_F(PacketFilterTest, LengthOverTheLimitIsAFormatErrorAndNothingIsDelivered)
{
  receive(be32(PacketStreamFilter::kMaxPacketSize + 1) + "abc");
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputFormatError});
  receive(std::string(100, 'y') + packet("next"));
  EXPECT_FALSE(m_filter.isReady());
  EXPECT_EQ(m_filter.getSize(), 0u);
  EXPECT_EQ(read(10), "");
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputFormatError});
}

TEST_F(PacketFilterTest, AfterAFormatErrorNothingMoreIsTakenFromTheStream)
{
  receive(be32(0xffffffff) + std::string(1000, 'y'));
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputFormatError});
  receive(std::string(PacketStreamFilter::kMaxBuffered, 'z'));
  EXPECT_GT(m_socket->getSize(), 0u) << "left in the stream, not buffered";
}

// Unread input stays within the bound: the rest waits in the wrapped stream
// and is taken as the reader starts packets, and an end of input waits for it.
TEST_F(PacketFilterTest, UnreadInputIsBoundedAndTheRestIsTakenAsPacketsAreRead)
{
  const std::string body(PacketStreamFilter::kMaxPacketSize / 4, 'b');
  std::string bytes;
  for (int i = 0; i < 12; ++i) {
    bytes += packet(body);
  }
  receive(bytes);
  endInput();
  EXPECT_GE(m_socket->getSize(), bytes.size() - PacketStreamFilter::kMaxBuffered - 8192);
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputReady});
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read(body.size()), body);
  }
  EXPECT_EQ(read(10), "");
  EXPECT_EQ(m_socket->getSize(), 0u);
  EXPECT_EQ(m_seen, (Seen{EventTypes::StreamInputReady, EventTypes::StreamInputShutdown}));
}

TEST_F(PacketFilterTest, LengthPrefixSplitAcrossReadsIsDeliveredOnceComplete)
{
  const std::string bytes = packet("hello");
  receive(bytes.substr(0, 2));
  EXPECT_FALSE(m_filter.isReady());
  receive(bytes.substr(2, 4));
  EXPECT_FALSE(m_filter.isReady());
  EXPECT_EQ(m_filter.getSize(), 0u);
  EXPECT_TRUE(m_seen.empty());
  receive(bytes.substr(6));
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputReady});
  EXPECT_EQ(m_filter.getSize(), 5u);
  EXPECT_EQ(read(100), "hello");
}

TEST_F(PacketFilterTest, ZeroLengthPacketCarriesNoMessage)
{
  receive(be32(0));
  EXPECT_FALSE(m_filter.isReady());
  EXPECT_TRUE(m_seen.empty());
  receive(be32(0) + packet("abc"));
  EXPECT_EQ(read(100), "abc");
  EXPECT_EQ(read(100), "");
}

TEST_F(PacketFilterTest, TwoPacketsInOneReadGiveOneEventAndStayApart)
{
  receive(packet("first") + packet("second"));
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputReady});
  // One call never returns bytes of two packets.
  EXPECT_EQ(read(100), "first");
  EXPECT_TRUE(m_filter.isReady());
  EXPECT_EQ(m_filter.getSize(), 0u) << "the first packet is used up";
  EXPECT_EQ(read(100), "second");
  EXPECT_FALSE(m_filter.isReady());
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputReady});
}

TEST_F(PacketFilterTest, PacketCanBeReadInPiecesAndDiscarded)
{
  receive(packet("abcdefgh") + packet("next"));
  EXPECT_EQ(read(3), "abc");
  EXPECT_EQ(m_filter.getSize(), 5u);
  EXPECT_EQ(m_filter.read(nullptr, 2), 2u);
  EXPECT_EQ(read(100), "fgh");
  EXPECT_EQ(read(100), "next");
}

TEST_F(PacketFilterTest, SizeIsZeroUntilThePacketIsWhole)
{
  receive(be32(10) + "12345");
  EXPECT_EQ(m_filter.getSize(), 0u);
  EXPECT_EQ(read(10), "");
  receive("67890");
  EXPECT_EQ(m_filter.getSize(), 10u);
}

TEST_F(PacketFilterTest, EndOfInputWaitsUntilBufferedPacketsAreRead)
{
  receive(packet("one") + packet("two"));
  endInput();
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputReady});
  EXPECT_EQ(read(100), "one");
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputReady});
  EXPECT_EQ(read(100), "two");
  EXPECT_EQ(m_seen, (Seen{EventTypes::StreamInputReady, EventTypes::StreamInputShutdown}));
  EXPECT_EQ(read(100), "");
  EXPECT_EQ(m_seen.size(), 2u) << "the end is reported once";
}

TEST_F(PacketFilterTest, EndOfInputInsideABodyIsAFormatError)
{
  receive(be32(100) + std::string(40, 'z'));
  endInput();
  EXPECT_EQ(m_seen, (Seen{EventTypes::StreamInputFormatError, EventTypes::StreamInputShutdown}));
  EXPECT_FALSE(m_filter.isReady());
}

TEST_F(PacketFilterTest, EndAfterAWholePacketAndPartOfAnotherIsReported)
{
  receive(packet("whole") + be32(100) + "part");
  endInput();
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputReady});
  EXPECT_EQ(read(100), "whole");
  EXPECT_EQ(m_seen, (Seen{EventTypes::StreamInputReady, EventTypes::StreamInputFormatError,
                          EventTypes::StreamInputShutdown}));
}

TEST_F(PacketFilterTest, EndAfterACutLengthPrefixIsReported)
{
  receive(packet("whole") + "\0\0"s);
  endInput();
  EXPECT_EQ(read(100), "whole");
  EXPECT_EQ(m_seen, (Seen{EventTypes::StreamInputReady, EventTypes::StreamInputFormatError,
                          EventTypes::StreamInputShutdown}));
}

TEST_F(PacketFilterTest, CleanEndIsReportedAtOnce)
{
  endInput();
  EXPECT_EQ(m_seen, Seen{EventTypes::StreamInputShutdown});
}

// A reset connection reports only its disconnection, never an end of stream: users that watch
// the input's end must learn of it all the same.
TEST_F(PacketFilterTest, AResetEndsTheInputAfterTheWholePackets)
{
  receive(packet("one"));
  const auto reset = [this] {
    m_events.addEvent(Event(EventTypes::SocketDisconnected, m_socket->getEventTarget()));
    m_events.dispatchAll();
  };
  reset();
  EXPECT_EQ(m_seen, (Seen{EventTypes::StreamInputReady, EventTypes::SocketDisconnected}));
  EXPECT_EQ(read(100), "one");
  EXPECT_EQ(m_seen, (Seen{EventTypes::StreamInputReady, EventTypes::SocketDisconnected,
                          EventTypes::StreamInputShutdown}));
  reset();
  EXPECT_EQ(m_seen.back(), EventTypes::SocketDisconnected);
  EXPECT_EQ(std::count(m_seen.begin(), m_seen.end(), EventTypes::StreamInputShutdown), 1)
      << "the end is reported once";
}

// A message and its length leave in one write, so the peer is not woken for the length alone; a
// body too long to copy follows its length in a second write.
TEST_F(PacketFilterTest, WritePrefixesTheLength)
{
  const struct
  {
    std::uint32_t size;
    std::vector<std::uint32_t> writes;
  } cases[] = {
      {5, {9}},
      {PacketStreamFilter::kOneWriteBody, {4 + PacketStreamFilter::kOneWriteBody}},
      {PacketStreamFilter::kOneWriteBody + 1, {4, PacketStreamFilter::kOneWriteBody + 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    m_socket->clearWritten();
    const std::string body(c.size, 'q');
    m_filter.write(body.data(), c.size);
    EXPECT_EQ(m_socket->written(), be32(c.size) + body);
    EXPECT_EQ(m_socket->writeSizes(), c.writes);
  }
}

TEST_F(PacketFilterTest, WriteOverTheLimitIsRefusedAndWritesNothing)
{
  const std::string body(PacketStreamFilter::kMaxPacketSize + 1, 'x');
  EXPECT_THROW(m_filter.write(body.data(), static_cast<std::uint32_t>(body.size())), MessageTooLongException);
  EXPECT_TRUE(m_socket->written().empty());
  m_filter.write(body.data(), PacketStreamFilter::kMaxPacketSize);
  EXPECT_EQ(m_socket->written().size(), 4u + PacketStreamFilter::kMaxPacketSize);
}

TEST_F(PacketFilterTest, CloseDropsBufferedInputAndClosesTheStream)
{
  receive(packet("one") + packet("two"));
  m_filter.close();
  EXPECT_TRUE(m_socket->closed());
  EXPECT_FALSE(m_filter.isReady());
  EXPECT_EQ(read(100), "");
}

TEST(PacketFilterOwnership, WithoutAdoptionTheStreamSurvivesTheFilter)
{
  ManualEventQueue events;
  MemoryStream socket(&events);
  {
    PacketStreamFilter filter(&events, &socket, false);
    filter.write("x", 1);
  }
  EXPECT_EQ(socket.written().size(), 5u);
}

} // namespace
