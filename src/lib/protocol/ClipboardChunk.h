#pragma once

// One "DCLP" message of a clipboard transfer, and the receiver's reassembly.
//
// A marshalled clipboard travels (from protocol 1.6 on) as a start chunk that
// announces the total size as decimal text, data chunks of at most
// StreamChunker::kChunkSize bytes, and an end chunk. The sender posts the
// chunks as ClipboardSending events (StreamChunker); the connection's handler
// writes each with send. The receiver feeds every "DCLP" body to assemble,
// which collects the pieces within a size limit.
//
// Buffer layout (never leaves the process): clipboard id (1 byte), sequence
// number (4 bytes, native order), mark (1 byte), payload, a zero byte.
//
// Stateless apart from the assembly state the receiver keeps; runs on the
// caller's thread (the core thread for protocol work).

#include "net/IStream.h"
#include "protocol/Chunk.h"
#include "protocol/ClipboardTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class ClipboardChunkAssemblyStatus {
  Started = 0,    // a start chunk was accepted; nothing collected yet
  InProgress = 1, // a data chunk was added
  Finished = 2,   // the end arrived and the cached data holds exactly the announced size
  OverLimit = 3,  // the announced size is above the limit; nothing is collected
  Failed = 4      // unreadable or out of order; the state and cached data were reset
};

// Kept by the receiver, one per connection, between calls to assemble.
struct ClipboardChunkAssemblyState
{
  std::size_t m_expectedSize = 0; // announced by the last start
  bool m_started = false;         // a start was accepted and no end yet
};

class ClipboardChunk : public Chunk
{
public:
  enum Mark : std::uint8_t { kDataStart = 1, kDataChunk = 2, kDataEnd = 3 };
  static constexpr std::size_t kHeaderSize = 7;

  // A buffer of size bytes; the payload is size - kHeaderSize bytes.
  explicit ClipboardChunk(std::size_t size);

  // New chunks; the caller owns them.
  static ClipboardChunk *start(ClipboardID id, std::uint32_t sequence, const std::string &size);
  static ClipboardChunk *data(ClipboardID id, std::uint32_t sequence, std::string_view data);
  static ClipboardChunk *end(ClipboardID id, std::uint32_t sequence);

  // Writes the chunk (the data object of a ClipboardSending event) as one
  // "DCLP" message.
  static void send(brimlock::IStream *stream, void *data);

  // Reads one "DCLP" body (the code already read) and adds it to the cached
  // data. The clipboard id and sequence number of the message are stored even
  // when it fails. On Finished the cached data is the clipboard; the caller
  // takes it and clears the string. A payload over the field limit throws
  // BadClientException after the state was reset.
  static ClipboardChunkAssemblyStatus assemble(brimlock::IStream *stream, std::string &dataCached,
                                               ClipboardID &id, std::uint32_t &sequence,
                                               ClipboardChunkAssemblyState &state, std::size_t limit);

  ClipboardID id() const;
  std::uint32_t sequence() const;
  Mark mark() const;
  std::string_view payload() const;

private:
  static ClipboardChunk *make(ClipboardID id, std::uint32_t sequence, Mark mark, std::string_view payload);
};
