#include "protocol/ProtocolUtil.h"
#include "protocol/MessageTooLongException.h"

#include "MessagePipe.h"
#include "WireBytes.h"
#include "support/ArchTestEnvironment.h"

#include "runtime/BrimlockException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// The largest single allocation of this test program, to show that a claimed
// field length is checked before memory of that size is taken.
static std::atomic<std::size_t> g_largestAllocation{0};

void *operator new(std::size_t size)
{
  std::size_t largest = g_largestAllocation.load();
  while (size > largest && !g_largestAllocation.compare_exchange_weak(largest, size)) {
  }
  if (void *p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
  std::free(p);
}

using wire::be32;
using wire::hex;
using wire::packet;

namespace {

// --- writing ---------------------------------------------------------------

class WritefTest : public ::testing::Test
{
protected:
  ManualEventQueue m_events;
  MemoryStream m_stream{&m_events};
};

TEST_F(WritefTest, IntegersAreTruncatedBigEndianInOneWrite)
{
  ProtocolUtil::writef(&m_stream, "DMMV%2i%2i", 10, -3);
  EXPECT_EQ(m_stream.written(), "DMMV" + hex("000a fffd"));
  EXPECT_EQ(m_stream.writeSizes(), std::vector<std::uint32_t>{8});
}

TEST_F(WritefTest, VectorsCarryTheirCount)
{
  const std::vector<std::uint32_t> values{1, 0x48415254, 0xFFFFFFFF};
  ProtocolUtil::writef(&m_stream, "%4I", &values);
  EXPECT_EQ(m_stream.written(), hex("00000003 00000001 48415254 ffffffff"));

  m_stream.clearWritten();
  const std::vector<std::uint8_t> bytes{1, 255};
  const std::vector<std::uint16_t> shorts{0x1234};
  ProtocolUtil::writef(&m_stream, "%1I%2I", &bytes, &shorts);
  EXPECT_EQ(m_stream.written(), hex("00000002 01ff 00000001 1234"));
}

TEST_F(WritefTest, StringsAndLiterals)
{
  const std::string empty;
  ProtocolUtil::writef(&m_stream, "%s", &empty);
  EXPECT_EQ(m_stream.written(), hex("00000000"));

  m_stream.clearWritten();
  const std::string word = "Quillet";
  const std::string name = "pc";
  ProtocolUtil::writef(&m_stream, "%7s%2i%%%s", &word, 1, &name);
  EXPECT_EQ(m_stream.written(), "Quillet" + hex("0001") + "%" + hex("00000002") + "pc");

  m_stream.clearWritten();
  ProtocolUtil::writef(&m_stream, "x%S", 3u, "abc");
  EXPECT_EQ(m_stream.written(), "x" + hex("00000003") + "abc");
}

TEST_F(WritefTest, EmptyFormatWritesNothing)
{
  ProtocolUtil::writef(&m_stream, "");
  EXPECT_TRUE(m_stream.writeSizes().empty());
}

TEST_F(WritefTest, FieldAtTheLimitIsSentAndOneMoreIsRefused)
{
  const std::string atLimit(ProtocolUtil::kMaxFieldLength, 'a');
  ProtocolUtil::writef(&m_stream, "SECN%s", &atLimit);
  EXPECT_EQ(m_stream.written().size(), 8u + ProtocolUtil::kMaxFieldLength);

  m_stream.clearWritten();
  const std::string over(ProtocolUtil::kMaxFieldLength + 1, 'a');
  EXPECT_THROW(ProtocolUtil::writef(&m_stream, "SECN%s", &over), MessageTooLongException);
  const std::vector<std::uint8_t> tooMany(ProtocolUtil::kMaxFieldLength + 1);
  EXPECT_THROW(ProtocolUtil::writef(&m_stream, "%1I", &tooMany), MessageTooLongException);
  EXPECT_TRUE(m_stream.writeSizes().empty());
}

TEST_F(WritefTest, MessageOverThePacketLimitIsRefused)
{
  // Four fields at the limit fit only without their counts and code.
  const std::string field(ProtocolUtil::kMaxFieldLength, 'b');
  EXPECT_THROW(ProtocolUtil::writef(&m_stream, "%s%s%s%s", &field, &field, &field, &field),
               MessageTooLongException);
  EXPECT_TRUE(m_stream.writeSizes().empty());
  const std::string rest(ProtocolUtil::kMaxFieldLength - 16, 'c');
  ProtocolUtil::writef(&m_stream, "%s%s%s%s", &field, &field, &field, &rest);
  EXPECT_EQ(m_stream.written().size(), PacketStreamFilter::kMaxPacketSize);
}

TEST_F(WritefTest, FixedWidthStringMustHaveItsWidth)
{
  const std::string shortWord = "Quill";
  EXPECT_THROW(ProtocolUtil::writef(&m_stream, "%7s", &shortWord), std::invalid_argument);
}

// --- reading ---------------------------------------------------------------

class ReadfTest : public ::testing::Test
{
protected:
  MessagePipe m_pipe;
  PacketStreamFilter &in() { return m_pipe.m_in; }
  // Starts the next message, as the protocol code does, by reading its code.
  bool readCode(const std::string &expected)
  {
    char code[4];
    return in().read(code, 4) == 4 && std::string(code, 4) == expected;
  }
};

TEST_F(ReadfTest, IntegersAreStoredInTheirWidth)
{
  m_pipe.receiveRaw(packet(hex("01 00000007")));
  std::uint8_t small = 0;
  std::uint32_t large = 0;
  EXPECT_TRUE(ProtocolUtil::readf(&in(), "%1i%4i", &small, &large));
  EXPECT_EQ(small, 1);
  EXPECT_EQ(large, 7u);
}

TEST_F(ReadfTest, FixedWidthStringReadsExactlyItsWidth)
{
  m_pipe.receiveRaw(packet("Halvern" + hex("0001 0008")));
  std::string word;
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  EXPECT_TRUE(ProtocolUtil::readf(&in(), "%7s%2i%2i", &word, &major, &minor));
  EXPECT_EQ(word, "Halvern");
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 8);
}

TEST_F(ReadfTest, ShortMessageFailsWithoutTakingTheNextOne)
{
  m_pipe.receiveRaw(packet(hex("000a ff")) + packet("CNOP"));
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  EXPECT_FALSE(ProtocolUtil::readf(&in(), "%2i%2i", &x, &y));
  EXPECT_EQ(x, 10) << "fields read before the end keep their values";
  char code[4];
  ASSERT_EQ(in().read(code, 4), 4u);
  EXPECT_EQ(std::string(code, 4), "CNOP");
}

TEST_F(ReadfTest, WhatAMessageLeavesUnreadIsDiscarded)
{
  // A newer peer may add fields; they must not be taken for the next code.
  m_pipe.receiveRaw(packet("DMMV" + hex("0001 0002 ffff ffff")) + packet("COUT"));
  char code[4];
  ASSERT_EQ(in().read(code, 4), 4u);
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  EXPECT_TRUE(ProtocolUtil::readf(&in(), "%2i%2i", &x, &y));
  EXPECT_EQ(in().getSize(), 0u);
  ASSERT_EQ(in().read(code, 4), 4u);
  EXPECT_EQ(std::string(code, 4), "COUT");
}

TEST_F(ReadfTest, MessageWithoutFieldsIsFinishedByAnEmptyFormat)
{
  m_pipe.receiveRaw(packet("CNOPxyz") + packet("COUT"));
  ASSERT_TRUE(readCode("CNOP"));
  EXPECT_TRUE(ProtocolUtil::readf(&in(), ""));
  EXPECT_TRUE(readCode("COUT"));
}

TEST_F(ReadfTest, MessageThatEndsExactlyDoesNotReadIntoTheNext)
{
  m_pipe.receiveRaw(packet("CNOP") + packet(hex("0001 0002")));
  ASSERT_TRUE(readCode("CNOP"));
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  EXPECT_FALSE(ProtocolUtil::readf(&in(), "%2i%2i", &x, &y));
  EXPECT_EQ(x, 0);
  EXPECT_TRUE(in().isReady());
  EXPECT_EQ(in().read(nullptr, 100), 4u);
}

TEST_F(ReadfTest, LiteralMismatchFails)
{
  m_pipe.receiveRaw(packet("Bx"));
  EXPECT_FALSE(ProtocolUtil::readf(&in(), "Ax"));
}

TEST_F(ReadfTest, StringLongerThanTheMessageFailsWithoutAllocatingIt)
{
  m_pipe.receiveRaw(packet(be32(ProtocolUtil::kMaxFieldLength) + "tiny"));
  g_largestAllocation = 0;
  std::string text;
  EXPECT_FALSE(ProtocolUtil::readf(&in(), "%s", &text));
  EXPECT_LT(g_largestAllocation.load(), 64u * 1024);
}

TEST_F(ReadfTest, FieldAtTheLimitIsAcceptedAndOneMoreIsRefusedBeforeAllocation)
{
  const std::string text(ProtocolUtil::kMaxFieldLength, 't');
  m_pipe.receiveRaw(packet("SECN" + be32(ProtocolUtil::kMaxFieldLength) + text) +
                    packet("SECN" + be32(ProtocolUtil::kMaxFieldLength + 1) + "short"));
  std::string received;
  ASSERT_TRUE(readCode("SECN"));
  EXPECT_TRUE(ProtocolUtil::readf(&in(), "%s", &received));
  EXPECT_EQ(received, text);

  ASSERT_TRUE(readCode("SECN"));
  g_largestAllocation = 0;
  EXPECT_THROW(ProtocolUtil::readf(&in(), "%s", &received), BadClientException);
  EXPECT_LT(g_largestAllocation.load(), 64u * 1024);
}

TEST_F(ReadfTest, VectorCountOverTheLimitIsRefused)
{
  m_pipe.receiveRaw(packet(be32(ProtocolUtil::kMaxFieldLength + 1)));
  std::vector<std::uint32_t> values;
  try {
    ProtocolUtil::readf(&in(), "%4I", &values);
    FAIL() << "no exception";
  } catch (const BadClientException &e) {
    EXPECT_STREQ(e.what(), "Too long message received");
  }
}

TEST_F(ReadfTest, VectorsAppendAndAnEmptyOneLeavesTheVectorAlone)
{
  m_pipe.receiveRaw(packet("DSOP" + be32(0)) + packet("DSOP" + hex("00000002 0001 fffe")));
  std::vector<std::uint16_t> values{7};
  ASSERT_TRUE(readCode("DSOP"));
  EXPECT_TRUE(ProtocolUtil::readf(&in(), "%2I", &values));
  EXPECT_EQ(values, std::vector<std::uint16_t>{7});
  values.clear();
  ASSERT_TRUE(readCode("DSOP"));
  EXPECT_TRUE(ProtocolUtil::readf(&in(), "%2I", &values));
  EXPECT_EQ(values, (std::vector<std::uint16_t>{1, 0xFFFE}));
}

TEST_F(ReadfTest, NullStringPointerDropsTheBytes)
{
  m_pipe.receiveRaw(packet(be32(200) + std::string(200, 'd') + hex("0005")));
  std::uint16_t after = 0;
  EXPECT_TRUE(ProtocolUtil::readf(&in(), "%s%2i", static_cast<std::string *>(nullptr), &after));
  EXPECT_EQ(after, 5);
}

TEST_F(ReadfTest, MissingStreamOrFormatFails)
{
  EXPECT_FALSE(ProtocolUtil::readf(nullptr, "%1i"));
  EXPECT_FALSE(ProtocolUtil::readf(&in(), nullptr));
}

} // namespace
