#include "protocol/ClipboardChunk.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "protocol/StreamChunker.h"

#include "MessagePipe.h"
#include "WireBytes.h"
#include "support/ArchTestEnvironment.h"

#include "runtime/BrimlockException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Status = ClipboardChunkAssemblyStatus;
using wire::be32;
using wire::hex;

namespace {

// Receives "DCLP" messages from a pipe and assembles them.
class Receiver
{
public:
  explicit Receiver(MessagePipe &pipe, std::size_t limit) : m_pipe(pipe), m_limit(limit) {}

  // Assembles every whole message that has arrived.
  std::vector<Status> assembleAll()
  {
    std::vector<Status> statuses;
    char code[4];
    while (m_pipe.m_in.read(code, 4) == 4) {
      EXPECT_EQ(std::memcmp(code, "DCLP", 4), 0);
      statuses.push_back(
          ClipboardChunk::assemble(&m_pipe.m_in, m_cached, m_id, m_sequence, m_state, m_limit));
    }
    return statuses;
  }

  MessagePipe &m_pipe;
  std::size_t m_limit;
  std::string m_cached;
  ClipboardID m_id = 0;
  std::uint32_t m_sequence = 0;
  ClipboardChunkAssemblyState m_state;
};

class ChunkTransfer : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_pipe.m_events.addHandler(brimlock::EventTypes::ClipboardSending, this, [this](const Event &event) {
      const auto *chunk = static_cast<const ClipboardChunk *>(event.getDataObject());
      m_marks.push_back(chunk->mark());
      if (chunk->mark() == ClipboardChunk::kDataChunk) {
        m_pieces.push_back(chunk->payload().size());
      }
      ClipboardChunk::send(&m_pipe.m_out, event.getDataObject());
    });
  }

  MessagePipe m_pipe;
  std::vector<int> m_marks;
  std::vector<std::size_t> m_pieces;
};

struct SplitCase
{
  std::size_t size;
  std::vector<std::size_t> pieces;
};

TEST_F(ChunkTransfer, DataIsSplitIntoPiecesAndArrivesIdentical)
{
  const SplitCase cases[] = {
      {0, {0}},
      {524288, {524288}},
      {524289, {524288, 1}},
      {1048576, {524288, 524288}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    m_marks.clear();
    m_pieces.clear();
    std::string data(c.size, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
      data[i] = static_cast<char>(i * 7 + i / 251);
    }

    StreamChunker::sendClipboard(data.data(), data.size(), kClipboardSelection, 77, &m_pipe.m_events, this);
    m_pipe.m_events.dispatchAll();
    EXPECT_EQ(m_pieces, c.pieces);
    EXPECT_EQ(m_marks.front(), ClipboardChunk::kDataStart);
    EXPECT_EQ(m_marks.back(), ClipboardChunk::kDataEnd);

    m_pipe.transfer();
    Receiver receiver(m_pipe, 4 * 1024 * 1024);
    const auto statuses = receiver.assembleAll();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), Status::Started);
    EXPECT_EQ(statuses.back(), Status::Finished);
    EXPECT_EQ(statuses.size(), c.pieces.size() + 2);
    EXPECT_TRUE(receiver.m_cached == data);
    EXPECT_EQ(receiver.m_id, kClipboardSelection);
    EXPECT_EQ(receiver.m_sequence, 77u);
  }
}

TEST_F(ChunkTransfer, StartChunkAnnouncesTheSizeAsDecimalText)
{
  const std::string data(1048576, 'q');
  StreamChunker::sendClipboard(data.data(), data.size(), kClipboardClipboard, 3, &m_pipe.m_events, this);
  m_pipe.m_events.dispatchAll();
  const std::string wireBytes = m_pipe.wireBytes();
  const std::string start = "DCLP" + hex("00 00000003 01 00000007") + "1048576";
  EXPECT_EQ(wireBytes.substr(0, 4 + start.size()), be32(static_cast<std::uint32_t>(start.size())) + start);
}

struct Piece
{
  int id;
  int mark;
  std::string payload;
};

struct AssemblyCase
{
  const char *name;
  std::size_t limit;
  std::vector<Piece> chunks;
  std::vector<Status> statuses;
  std::string cached; // what the receiver holds at the end
  bool started;
};

TEST(ChunkAssembly, SequencesOfChunks)
{
  const std::string ten = "0123456789";
  const AssemblyCase cases[] = {
      {"exactly the limit",
       10,
       {{0, 1, "10"}, {0, 2, ten}, {0, 3, ""}},
       {Status::Started, Status::InProgress, Status::Finished},
       ten,
       false},
      {"one byte over the limit",
       10,
       {{0, 1, "11"}, {0, 2, ten + "x"}, {0, 3, ""}},
       {Status::OverLimit, Status::OverLimit, Status::OverLimit},
       "",
       false},
      {"data before start", 10, {{0, 2, "abc"}}, {Status::Failed}, "", false},
      {"end before start", 10, {{0, 3, ""}}, {Status::Failed}, "", false},
      {"short end",
       10,
       {{0, 1, "10"}, {0, 2, "012345"}, {0, 3, ""}},
       {Status::Started, Status::InProgress, Status::Failed},
       "",
       false},
      {"more than declared",
       10,
       {{0, 1, "10"}, {0, 2, "012345"}, {0, 2, "678901"}},
       {Status::Started, Status::InProgress, Status::Failed},
       "",
       false},
      {"unknown clipboard id", 10, {{2, 1, "3"}}, {Status::Failed}, "", false},
      {"unknown mark", 10, {{0, 1, "3"}, {0, 4, "abc"}}, {Status::Started, Status::Failed}, "", false},
      {"restart discards what was collected",
       10,
       {{0, 1, "5"}, {0, 2, "abc"}, {1, 1, "3"}, {1, 2, "xyz"}, {1, 3, ""}},
       {Status::Started, Status::InProgress, Status::Started, Status::InProgress, Status::Finished},
       "xyz",
       false},
      {"size text with a letter", 10, {{0, 1, "12a"}}, {Status::Failed}, "", false},
      {"empty size text", 10, {{0, 1, ""}}, {Status::Failed}, "", false},
      {"signed size text", 10, {{0, 1, "-1"}}, {Status::Failed}, "", false},
      {"size text beyond any size", 10, {{0, 1, "99999999999999999999999"}}, {Status::Failed}, "", false},
      {"start in progress",
       10,
       {{0, 1, "4"}, {0, 2, "ab"}},
       {Status::Started, Status::InProgress},
       "ab",
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MessagePipe pipe;
    for (const auto &chunk : c.chunks) {
      ProtocolUtil::writef(&pipe.m_out, kMsgDClipboard, chunk.id, 5, chunk.mark, &chunk.payload);
    }
    pipe.transfer();
    Receiver receiver(pipe, c.limit);
    EXPECT_EQ(receiver.assembleAll(), c.statuses);
    EXPECT_EQ(receiver.m_cached, c.cached);
    EXPECT_EQ(receiver.m_state.m_started, c.started);
  }
}

TEST(ChunkAssembly, UnreadableBodyFailsAndResets)
{
  MessagePipe pipe;
  const std::string size = "8";
  ProtocolUtil::writef(&pipe.m_out, kMsgDClipboard, 0, 1, 1, &size);
  ProtocolUtil::writef(&pipe.m_out, "DCLP%1i%4i", 0, 1);
  pipe.transfer();
  Receiver receiver(pipe, 100);
  EXPECT_EQ(receiver.assembleAll(), (std::vector<Status>{Status::Started, Status::Failed}));
  EXPECT_FALSE(receiver.m_state.m_started);
  EXPECT_EQ(receiver.m_state.m_expectedSize, 0u);
}

TEST(ChunkAssembly, PayloadOverTheFieldLimitIsAProtocolError)
{
  MessagePipe pipe;
  const std::string size = "8";
  ProtocolUtil::writef(&pipe.m_out, kMsgDClipboard, 0, 1, 1, &size);
  pipe.transfer();
  pipe.receiveRaw(wire::packet("DCLP" + hex("00 00000001 02") + be32(ProtocolUtil::kMaxFieldLength + 1)));
  Receiver receiver(pipe, 100);
  char code[4];
  ASSERT_EQ(pipe.m_in.read(code, 4), 4u);
  EXPECT_EQ(ClipboardChunk::assemble(&pipe.m_in, receiver.m_cached, receiver.m_id, receiver.m_sequence,
                                     receiver.m_state, 100),
            Status::Started);
  ASSERT_EQ(pipe.m_in.read(code, 4), 4u);
  EXPECT_THROW(ClipboardChunk::assemble(&pipe.m_in, receiver.m_cached, receiver.m_id, receiver.m_sequence,
                                        receiver.m_state, 100),
               BadClientException);
  EXPECT_FALSE(receiver.m_state.m_started);
}

TEST(ClipboardChunkLayout, ChunksHoldIdSequenceMarkAndPayload)
{
  std::unique_ptr<ClipboardChunk> start(ClipboardChunk::start(1, 0xA0B0C0D0, "123"));
  EXPECT_EQ(start->m_dataSize, 3u);
  EXPECT_EQ(start->id(), 1);
  EXPECT_EQ(start->sequence(), 0xA0B0C0D0u);
  EXPECT_EQ(start->mark(), ClipboardChunk::kDataStart);
  EXPECT_EQ(start->payload(), "123");
  EXPECT_EQ(start->m_chunk[6 + 3], '\0');

  std::unique_ptr<ClipboardChunk> end(ClipboardChunk::end(0, 1));
  EXPECT_EQ(end->m_dataSize, 0u);
  EXPECT_EQ(end->mark(), ClipboardChunk::kDataEnd);
}

} // namespace
