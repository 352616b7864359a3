#include "protocol/StreamChunker.h"

#include "protocol/ClipboardChunk.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "runtime/Log.h"

#include <algorithm>
#include <string>

namespace {

void post(IEventQueue *events, void *target, ClipboardChunk *chunk)
{
  events->addEvent(Event(brimlock::EventTypes::ClipboardSending, target, nullptr, Event::NoFlags, chunk));
}

} // namespace

void StreamChunker::sendClipboard(const char *data, std::size_t size, ClipboardID id, std::uint32_t sequence,
                                  IEventQueue *events, void *target)
{
  post(events, target, ClipboardChunk::start(id, sequence, std::to_string(size)));

  std::size_t offset = 0;
  do {
    const std::size_t piece = std::min(kChunkSize, size - offset);
    post(events, target, ClipboardChunk::data(id, sequence, std::string_view(data + offset, piece)));
    offset += piece;
  } while (offset < size);

  post(events, target, ClipboardChunk::end(id, sequence));
  brimlock::log("%z4sent clipboard size=%d", static_cast<int>(size));
}
