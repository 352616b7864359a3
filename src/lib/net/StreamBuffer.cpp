#include "net/StreamBuffer.h"

#include <algorithm>
#include <iterator>

void StreamBuffer::write(const void *data, uint32_t n)
{
  if (n == 0) {
    return;
  }
  m_size += n;
  const auto *bytes = static_cast<const uint8_t *>(data);
  if (!m_chunks.empty() && m_chunks.back().size() < kChunkSize) {
    auto &last = m_chunks.back();
    const uint32_t count = std::min<uint32_t>(n, kChunkSize - static_cast<uint32_t>(last.size()));
    last.insert(last.end(), bytes, bytes + count);
    bytes += count;
    n -= count;
  }
  while (n > 0) {
    const uint32_t count = std::min(n, kChunkSize);
    auto &chunk = m_chunks.emplace_back();
    chunk.reserve(count);
    chunk.assign(bytes, bytes + count);
    bytes += count;
    n -= count;
  }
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

void StreamBuffer::pop(uint32_t n)
{
  if (n >= m_size) {
    m_chunks.clear();
    m_size = 0;
    m_headUsed = 0;
    return;
  }
  m_size -= n;
  while (n >= m_chunks.front().size() - m_headUsed) {
    n -= static_cast<uint32_t>(m_chunks.front().size() - m_headUsed);
    m_chunks.pop_front();
    m_headUsed = 0;
  }
  m_headUsed += n;
}

std::vector<size_t> StreamBuffer::chunkSizes() const
{
  std::vector<size_t> sizes;
  std::transform(m_chunks.begin(), m_chunks.end(), std::back_inserter(sizes),
                 [](const auto &chunk) { return chunk.size(); });
  return sizes;
}
