#pragma once

// A piece of data that travels as the data object of an event; the event
// queue deletes it after dispatch.

#include "runtime/EventData.h"

#include <cstddef>
#include <memory>

class Chunk : public EventData
{
public:
  // A zero-filled buffer of the given size.
  explicit Chunk(std::size_t size);
  Chunk(const Chunk &) = delete;
  Chunk &operator=(const Chunk &) = delete;

  // The payload size (the layout of the buffer belongs to the subclass).
  std::size_t m_dataSize = 0;
  std::unique_ptr<char[]> m_chunk;
};
