#include "net/StreamBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::string numbered(size_t n)
{
  std::string data(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    data[i] = static_cast<char>(i * 31 + i / 256);
  }
  return data;
}

std::string take(StreamBuffer &buffer, uint32_t n)
{
  return std::string(static_cast<const char *>(buffer.peek(n)), n);
}

} // namespace

TEST(StreamBuffer, WritesFillTheLastChunkUpToTheChunkSize)
{
  StreamBuffer buffer;
  const std::string data = numbered(5000);
  buffer.write(data.data(), 5000);
  EXPECT_EQ(buffer.chunkSizes(), (std::vector<size_t>{4096, 904}));
  buffer.write("0123456789", 10);
  EXPECT_EQ(buffer.chunkSizes(), (std::vector<size_t>{4096, 914}));
  buffer.write(nullptr, 0);
  EXPECT_EQ(buffer.getSize(), 5010u);
}

TEST(StreamBuffer, PeekJoinsOnlyAsFarAsAskedAndLaterWritesStartANewChunk)
{
  StreamBuffer buffer;
  const std::string data = numbered(8192);
  buffer.write(data.data(), 8192);

  EXPECT_EQ(buffer.peek(0), nullptr);
  EXPECT_EQ(buffer.chunkSizes(), (std::vector<size_t>{4096, 4096}));
  EXPECT_EQ(take(buffer, 100), data.substr(0, 100));
  EXPECT_EQ(buffer.chunkSizes(), (std::vector<size_t>{4096, 4096}));

  EXPECT_EQ(take(buffer, 6000), data.substr(0, 6000));
  EXPECT_EQ(buffer.chunkSizes(), (std::vector<size_t>{8192}));
  buffer.write("0123456789", 10);
  EXPECT_EQ(buffer.chunkSizes(), (std::vector<size_t>{8192, 10}));
  EXPECT_EQ(take(buffer, 8202), data + "0123456789");
}

// A large write is sent or read whole without being split on the way in or joined on the way out.
TEST(StreamBuffer, ALargeWriteKeepsAChunkOfItsOwnAndReadCopiesAcrossChunksWithoutJoining)
{
  StreamBuffer buffer;
  const std::string data = numbered(20110);
  buffer.write(data.data(), 100);
  buffer.write(data.data() + 100, 20000);
  buffer.write(data.data() + 20100, 10);
  EXPECT_EQ(buffer.chunkSizes(), (std::vector<size_t>{100, 20000, 10}));

  std::string out(150, '\0');
  EXPECT_EQ(buffer.read(out.data(), 150), 150u);
  EXPECT_EQ(out, data.substr(0, 150));
  EXPECT_EQ(buffer.chunkSizes(), (std::vector<size_t>{20000, 10}));
  EXPECT_EQ(buffer.getSize(), 19960u);

  // More than is queued: what is there.
  out.assign(30000, '\0');
  EXPECT_EQ(buffer.read(out.data(), 30000), 19960u);
  EXPECT_EQ(out.substr(0, 19960), data.substr(150));
  EXPECT_TRUE(buffer.chunkSizes().empty());
}

TEST(StreamBuffer, PopAdvancesAcrossChunksWithoutLosingOrder)
{
  StreamBuffer buffer;
  const std::string data = numbered(5000);
  buffer.write(data.data(), 5000);

  buffer.pop(100);
  EXPECT_EQ(buffer.getSize(), 4900u);
  EXPECT_EQ(take(buffer, 1), data.substr(100, 1));

  buffer.pop(4000);
  EXPECT_EQ(buffer.getSize(), 900u);
  EXPECT_EQ(buffer.chunkSizes(), (std::vector<size_t>{904}));
  EXPECT_EQ(take(buffer, 900), data.substr(4100));
}

TEST(StreamBuffer, PoppingEverythingOrMoreEmptiesTheQueue)
{
  for (uint32_t extra : {0u, 1u, 100000u}) {
    StreamBuffer buffer;
    const std::string data = numbered(5000);
    buffer.write(data.data(), 5000);
    buffer.pop(10);
    buffer.pop(4990 + extra);
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_TRUE(buffer.chunkSizes().empty());
    // The head offset was reset: the next bytes are read from their start.
    buffer.write("abc", 3);
    EXPECT_EQ(take(buffer, 3), "abc");
  }
}

TEST(StreamBuffer, InterleavedTrafficComesOutInOrder)
{
  StreamBuffer buffer;
  const std::string data = numbered(300000);
  std::string out;
  size_t written = 0;
  for (size_t step = 1; written < data.size(); ++step) {
    const size_t n = std::min(data.size() - written, step % 7 == 0 ? 20000 : step * 977 % 9000);
    buffer.write(data.data() + written, static_cast<uint32_t>(n));
    written += n;
    const uint32_t k = std::min<uint32_t>(buffer.getSize(), static_cast<uint32_t>(step * 613 % 7000));
    if (step % 2 == 0) {
      out += take(buffer, k);
      buffer.pop(k);
    } else {
      std::string piece(k, '\0');
      buffer.read(piece.data(), k);
      out += piece;
    }
  }
  out += take(buffer, buffer.getSize());
  EXPECT_TRUE(out == data);
}

// A long stream read in large pieces, each peeked whole and popped, as a
// packet reader does: the memory held stays near one piece, however long
// the stream.
TEST(StreamBuffer, LongStreamOfLargeReadsKeepsItsMemoryBounded)
{
  StreamBuffer buffer;
  const std::string block(4096, 'x');
  const uint32_t piece = 512 * 1024 + 4;
  std::size_t largest = 0;
  for (int round = 0; round < 200; ++round) {
    while (buffer.getSize() < 2 * piece) {
      buffer.write(block.data(), static_cast<uint32_t>(block.size()));
    }
    ASSERT_NE(buffer.peek(piece), nullptr);
    buffer.pop(piece);
    const std::vector<size_t> sizes = buffer.chunkSizes();
    largest = std::max(largest, std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}));
  }
  EXPECT_LT(largest, std::size_t{8} * piece);
}
