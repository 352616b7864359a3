#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

// A first-in first-out byte queue kept in chunks, so that writes never move queued bytes: small
// writes are gathered into chunks of at most 4096 bytes, and a large write keeps a chunk of its own
// (one allocation and one copy, however large). peek joins chunks only as far as asked; read copies
// out across chunks without joining them. Not locked: its owner guards it.
class StreamBuffer
{
public:
  static constexpr uint32_t kChunkSize = 4096;
  // Writes of at least this many bytes keep a chunk of their own.
  static constexpr uint32_t kOwnChunkSize = 16 * 1024;

  void write(const void *data, uint32_t n);
  // Queues the bytes as a chunk of their own, without copying them.
  void write(std::vector<uint8_t> &&bytes);
  // An emptied chunk to fill (for write above) whose memory is likely warm; empty when none. It
  // keeps its old size and bytes: the caller assigns or resizes it.
  std::vector<uint8_t> takeSpare();
  // The first n queued bytes, contiguous; valid until the next change of the queue. n must not
  // exceed getSize(); 0 gives null.
  const void *peek(uint32_t n);
  // Copies up to n bytes from the front to the buffer and removes them; returns how many.
  uint32_t read(void *buffer, uint32_t n);
  // Removes the first n bytes (all of them when n is at least the size).
  void pop(uint32_t n);
  uint32_t getSize() const { return m_size; }
  // How many bytes to peek for a piece of at most n bytes without copying a large chunk: the rest
  // of the front chunk when it holds at least kOwnChunkSize bytes, else up to n (small chunks are
  // joined).
  uint32_t pieceSize(uint32_t n) const;

  // The chunk sizes, front to back (for inspection).
  std::vector<size_t> chunkSizes() const;

private:
  // Emptied chunks kept for reuse, so that a stream that passes through the queue does not
  // allocate (and touch fresh memory) for every chunk: at most this many, of at most this capacity.
  static constexpr size_t kSpareChunks = 16;
  static constexpr size_t kSpareCapacity = 64 * 1024;

  // An empty chunk at the back of the queue, a spare one when there is one.
  std::vector<uint8_t> &newChunk();
  // Removes the front chunk, keeping it as a spare when there is room.
  void dropFront();

  std::list<std::vector<uint8_t>> m_chunks;
  std::list<std::vector<uint8_t>> m_spare;
  uint32_t m_size = 0;
  uint32_t m_headUsed = 0;
};
