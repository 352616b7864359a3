#include "protocol/ClipboardChunk.h"

#include "protocol/PeerText.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/BrimlockException.h"
#include "runtime/Log.h"

#include <cstring>
#include <limits>

namespace {

const std::size_t kIdOffset = 0;
const std::size_t kSequenceOffset = 1;
const std::size_t kMarkOffset = 5;
const std::size_t kPayloadOffset = 6;

void reset(std::string &dataCached, ClipboardChunkAssemblyState &state)
{
  state.m_expectedSize = 0;
  state.m_started = false;
  // Also gives the memory back: a transfer may have reserved up to the limit.
  std::string().swap(dataCached);
}

// An unsigned decimal number without sign, blanks or overflow.
bool parseSize(const std::string &text, std::size_t &size)
{
  if (text.empty()) {
    return false;
  }
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    const auto digit = static_cast<std::size_t>(c - '0');
    if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) {
      return false;
    }
    value = value * 10 + digit;
  }
  size = value;
  return true;
}

} // namespace

ClipboardChunk::ClipboardChunk(std::size_t size) : Chunk(size)
{
  m_dataSize = size - kHeaderSize;
}

ClipboardChunk *ClipboardChunk::make(ClipboardID id, std::uint32_t sequence, Mark mark,
                                     std::string_view payload)
{
  auto *chunk = new ClipboardChunk(payload.size() + kHeaderSize);
  chunk->m_chunk[kIdOffset] = static_cast<char>(id);
  std::memcpy(chunk->m_chunk.get() + kSequenceOffset, &sequence, sizeof(sequence));
  chunk->m_chunk[kMarkOffset] = static_cast<char>(mark);
  if (!payload.empty()) {
    std::memcpy(chunk->m_chunk.get() + kPayloadOffset, payload.data(), payload.size());
  }
  return chunk;
}

ClipboardChunk *ClipboardChunk::start(ClipboardID id, std::uint32_t sequence, const std::string &size)
{
  return make(id, sequence, kDataStart, size);
}

ClipboardChunk *ClipboardChunk::data(ClipboardID id, std::uint32_t sequence, std::string_view data)
{
  return make(id, sequence, kDataChunk, data);
}

ClipboardChunk *ClipboardChunk::end(ClipboardID id, std::uint32_t sequence)
{
  return make(id, sequence, kDataEnd, std::string_view());
}

ClipboardID ClipboardChunk::id() const
{
  return static_cast<ClipboardID>(m_chunk[kIdOffset]);
}

std::uint32_t ClipboardChunk::sequence() const
{
  std::uint32_t sequence = 0;
  std::memcpy(&sequence, m_chunk.get() + kSequenceOffset, sizeof(sequence));
  return sequence;
}

ClipboardChunk::Mark ClipboardChunk::mark() const
{
  return static_cast<Mark>(m_chunk[kMarkOffset]);
}

std::string_view ClipboardChunk::payload() const
{
  return std::string_view(m_chunk.get() + kPayloadOffset, m_dataSize);
}

void ClipboardChunk::send(brimlock::IStream *stream, void *data)
{
  const auto *chunk = static_cast<const ClipboardChunk *>(static_cast<EventData *>(data));
  const std::string payload(chunk->payload());

  brimlock::log("%z5sending clipboard chunk");
  switch (chunk->mark()) {
  case kDataStart:
    brimlock::log("%z5sending clipboard chunk start: size=%s", payload.c_str());
    break;
  case kDataChunk:
    brimlock::log("%z5sending clipboard chunk data: size=%i", static_cast<int>(payload.size()));
    break;
  case kDataEnd:
    brimlock::log("%z5sending clipboard finished");
    break;
  }
  ProtocolUtil::writef(stream, kMsgDClipboard, static_cast<int>(chunk->id()),
                       static_cast<int>(chunk->sequence()), static_cast<int>(chunk->mark()), &payload);
}

ClipboardChunkAssemblyStatus ClipboardChunk::assemble(brimlock::IStream *stream, std::string &dataCached,
                                                      ClipboardID &id, std::uint32_t &sequence,
                                                      ClipboardChunkAssemblyState &state, std::size_t limit)
{
  using Status = ClipboardChunkAssemblyStatus;
  std::uint8_t mark = 0;
  std::string payload;
  try {
    if (!ProtocolUtil::readf(stream, kMsgDClipboard + 4, &id, &sequence, &mark, &payload)) {
      reset(dataCached, state);
      return Status::Failed;
    }
  } catch (const BadClientException &) {
    reset(dataCached, state);
    throw;
  }

  if (id >= kClipboardEnd) {
    brimlock::log("%z1clipboard chunk invalid id: %d", static_cast<int>(id));
    reset(dataCached, state);
    return Status::Failed;
  }

  switch (mark) {
  case kDataStart: {
    std::size_t size = 0;
    if (!parseSize(payload, size)) {
      brimlock::log("%z1clipboard invalid size header: %s", brimlock::printablePeerText(payload).c_str());
      reset(dataCached, state);
      return Status::Failed;
    }
    std::string().swap(dataCached);
    state.m_expectedSize = size;
    state.m_started = true;
    if (size > limit) {
      brimlock::log("%z2not receiving clipboard data, exceeds limit, size: %zu, limit: %zu", size, limit);
      return Status::OverLimit;
    }
    // The pieces go into one buffer of the announced size, never moved as it grows.
    dataCached.reserve(size);
    brimlock::log("%z4start receiving clipboard data, expected size=%zu", size);
    return Status::Started;
  }

  case kDataChunk:
    if (!state.m_started) {
      brimlock::log("%z1clipboard data chunk before start");
      reset(dataCached, state);
      return Status::Failed;
    }
    if (state.m_expectedSize > limit) {
      return Status::OverLimit;
    }
    if (dataCached.size() > state.m_expectedSize ||
        payload.size() > state.m_expectedSize - dataCached.size()) {
      brimlock::log("%z1clipboard size exceeds declared, size: %zu, declared: %zu",
                    dataCached.size() + payload.size(), state.m_expectedSize);
      reset(dataCached, state);
      return Status::Failed;
    }
    dataCached += payload;
    return Status::InProgress;

  case kDataEnd:
    if (!state.m_started) {
      brimlock::log("%z1clipboard end chunk before start");
      reset(dataCached, state);
      return Status::Failed;
    }
    if (state.m_expectedSize > limit) {
      reset(dataCached, state);
      return Status::OverLimit;
    }
    state.m_started = false;
    if (dataCached.size() == state.m_expectedSize) {
      return Status::Finished;
    }
    brimlock::log("%z1corrupted clipboard data, expected size=%zu actual size=%zu", state.m_expectedSize,
                  dataCached.size());
    reset(dataCached, state);
    return Status::Failed;

  default:
    brimlock::log("%z1unknown clipboard chunk mark");
    reset(dataCached, state);
    return Status::Failed;
  }
}
