#pragma once

// Cuts clipboard data into the chunks of one transfer and posts each as a
// ClipboardSending event (the chunk is the event's data object) to a target
// whose handler writes it with ClipboardChunk::send. All chunks of one
// clipboard are posted in one call, in order, so they are written in that
// order and never interleave with another clipboard's. Stateless; may be
// called from any thread (it only posts events).

#include "protocol/ClipboardTypes.h"

#include <cstddef>
#include <cstdint>

class IEventQueue;

class StreamChunker
{
public:
  // The largest piece of data in one chunk.
  static constexpr std::size_t kChunkSize = 512 * 1024;

  // Posts a start chunk with the size as decimal text, one data chunk per
  // piece (at least one, empty for empty data) and an end chunk.
  static void sendClipboard(const char *data, std::size_t size, ClipboardID id, std::uint32_t sequence,
                            IEventQueue *events, void *target);
};
