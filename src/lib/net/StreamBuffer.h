#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

// A first-in first-out byte queue kept in chunks of at most 4096 bytes, so that writes never move
// queued bytes. peek joins chunks only as far as asked. Not locked: its owner guards it.
class StreamBuffer
{
public:
  static constexpr uint32_t kChunkSize = 4096;

  void write(const void *data, uint32_t n);
  // The first n queued bytes, contiguous; valid until the next change of the queue. n must not
  // exceed getSize(); 0 gives null.
  const void *peek(uint32_t n);
  // Removes the first n bytes (all of them when n is at least the size).
  void pop(uint32_t n);
  uint32_t getSize() const { return m_size; }

  // The chunk sizes, front to back (for inspection).
  std::vector<size_t> chunkSizes() const;

private:
  std::list<std::vector<uint8_t>> m_chunks;
  uint32_t m_size = 0;
  uint32_t m_headUsed = 0;
};
