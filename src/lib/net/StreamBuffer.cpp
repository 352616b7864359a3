#include "net/StreamBuffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

void StreamBuffer::write(const void *data, uint32_t n)
{
  if (n == 0) {
    return;
  }
  m_size += n;
  const auto *bytes = static_cast<const uint8_t *>(data);
  if (n >= kOwnChunkSize) {
    // Split into small chunks, a large write would cost an allocation per 4 KiB here and a join
    // when it is peeked whole to be sent.
    newChunk().assign(bytes, bytes + n);
    return;
  }
  if (!m_chunks.empty() && m_chunks.back().size() < kChunkSize) {
    auto &last = m_chunks.back();
    const uint32_t count = std::min<uint32_t>(n, kChunkSize - static_cast<uint32_t>(last.size()));
    last.insert(last.end(), bytes, bytes + count);
    bytes += count;
    n -= count;
  }
  while (n > 0) {
    const uint32_t count = std::min(n, kChunkSize);
    newChunk().assign(bytes, bytes + count);
    bytes += count;
    n -= count;
  }
}

void StreamBuffer::write(std::vector<uint8_t> &&bytes)
{
  if (bytes.empty()) {
    return;
  }
  m_size += static_cast<uint32_t>(bytes.size());
  m_chunks.push_back(std::move(bytes));
}

std::vector<uint8_t> StreamBuffer::takeSpare()
{
  if (m_spare.empty()) {
    return {};
  }
  std::vector<uint8_t> chunk = std::move(m_spare.front());
  m_spare.pop_front();
  return chunk;
}

const void *StreamBuffer::peek(uint32_t n)
{
  if (n == 0) {
    return nullptr;
  }
  auto &head = m_chunks.front();
  if (head.capacity() < m_headUsed + n) {
    // Making room in the first chunk: drop the bytes already taken from it first, and grow it
    // (geometrically, so that a queue that is peeked whole while it fills is copied a bounded number
    // of times) only when that is not enough. Growing on every call would let the chunk double
    // without end on a long stream of large reads.
    head.erase(head.begin(), head.begin() + m_headUsed);
    m_headUsed = 0;
    if (head.capacity() < n) {
      head.reserve(std::max<size_t>(n, 2 * head.capacity()));
    }
  }
  while (head.size() - m_headUsed < n && std::next(m_chunks.begin()) != m_chunks.end()) {
    auto second = std::next(m_chunks.begin());
    head.insert(head.end(), second->begin(), second->end());
    m_chunks.erase(second);
  }
  return head.data() + m_headUsed;
}

uint32_t StreamBuffer::pieceSize(uint32_t n) const
{
  n = std::min(n, m_size);
  if (m_chunks.empty()) {
    return n;
  }
  const auto front = static_cast<uint32_t>(m_chunks.front().size()) - m_headUsed;
  return front >= kOwnChunkSize ? std::min(n, front) : n;
}

uint32_t StreamBuffer::read(void *buffer, uint32_t n)
{
  n = std::min(n, m_size);
  auto *out = static_cast<uint8_t *>(buffer);
  uint32_t offset = m_headUsed;
  uint32_t left = n;
  for (auto chunk = m_chunks.begin(); left > 0; ++chunk) {
    const uint32_t count = std::min(left, static_cast<uint32_t>(chunk->size()) - offset);
    std::memcpy(out, chunk->data() + offset, count);
    out += count;
    left -= count;
    offset = 0;
  }
  pop(n);
  return n;
}

void StreamBuffer::pop(uint32_t n)
{
  if (n >= m_size) {
    while (!m_chunks.empty()) {
      dropFront();
    }
    m_size = 0;
    m_headUsed = 0;
    return;
  }
  m_size -= n;
  while (n >= m_chunks.front().size() - m_headUsed) {
    n -= static_cast<uint32_t>(m_chunks.front().size() - m_headUsed);
    dropFront();
    m_headUsed = 0;
  }
  m_headUsed += n;
}

std::vector<uint8_t> &StreamBuffer::newChunk()
{
  if (m_spare.empty()) {
    return m_chunks.emplace_back();
  }
  m_chunks.splice(m_chunks.end(), m_spare, m_spare.begin());
  m_chunks.back().clear();
  return m_chunks.back();
}

void StreamBuffer::dropFront()
{
  if (m_spare.size() < kSpareChunks && m_chunks.front().capacity() <= kSpareCapacity) {
    // The most recently used first: its memory is the likeliest to be warm.
    m_spare.splice(m_spare.begin(), m_chunks, m_chunks.begin());
  } else {
    m_chunks.pop_front();
  }
}

std::vector<size_t> StreamBuffer::chunkSizes() const
{
  std::vector<size_t> sizes;
  std::transform(m_chunks.begin(), m_chunks.end(), std::back_inserter(sizes),
                 [](const auto &chunk) { return chunk.size(); });
  return sizes;
}
