// Fuzzes the packet filter and the message reader together: the input is
// delivered to a packet filter in pieces, as a peer's socket would, and every
// delivered message is read the way the protocol code reads it (code, then
// fields by the catalogue's format; clipboard chunks assembled and loaded).

#include "protocol/Clipboard.h"
#include "protocol/ClipboardChunk.h"
#include "protocol/PacketStreamFilter.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/Arch.h"
#include "runtime/BrimlockException.h"

#include "FuzzSupport.h"

#include "support/MemoryStream.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

const std::size_t kClipboardLimit = 64 * 1024;

// Storage for the fields of one format, and the pointers readf takes.
class Fields
{
public:
  explicit Fields(const char *format)
  {
    for (const char *p = format; *p != '\0'; ++p) {
      if (*p != '%') {
        continue;
      }
      int width = 0;
      while (*++p >= '0' && *p <= '9') {
        width = width * 10 + (*p - '0');
      }
      if (*p == 'i') {
        m_numbers.emplace_back();
        m_pointers.push_back(&m_numbers.back());
      } else if (*p == 'I') {
        if (width == 1) {
          m_pointers.push_back(&m_bytes.emplace_back());
        } else if (width == 2) {
          m_pointers.push_back(&m_shorts.emplace_back());
        } else {
          m_pointers.push_back(&m_words.emplace_back());
        }
      } else if (*p == 's') {
        m_pointers.push_back(&m_strings.emplace_back());
      }
    }
    m_pointers.resize(8, nullptr);
  }

  bool read(brimlock::IStream *stream, const char *format)
  {
    void **p = m_pointers.data();
    return ProtocolUtil::readf(stream, format, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  }

private:
  // Deques keep the addresses of their elements.
  std::deque<std::uint32_t> m_numbers;
  std::deque<std::vector<std::uint8_t>> m_bytes;
  std::deque<std::vector<std::uint16_t>> m_shorts;
  std::deque<std::vector<std::uint32_t>> m_words;
  std::deque<std::string> m_strings;
  std::vector<void *> m_pointers;
};

const char *formatForCode(const char *code)
{
  for (std::uint32_t i = 0; i < kMessageCatalogueSize; ++i) {
    const char *format = kMessageCatalogue[i].m_format;
    if (format[0] != '%' && std::strncmp(format, code, 4) == 0) {
      return format + 4;
    }
  }
  return nullptr;
}

struct Reader
{
  std::string cached;
  ClipboardChunkAssemblyState state;
  bool helloRead = false;

  void readAll(PacketStreamFilter &filter)
  {
    try {
      if (!helloRead && filter.isReady()) {
        helloRead = true;
        Fields hello(kMsgHelloBack);
        hello.read(&filter, kMsgHelloBack);
      }
      char code[4];
      while (filter.read(code, 4) == 4) {
        if (std::memcmp(code, "DCLP", 4) == 0) {
          ClipboardID id = 0;
          std::uint32_t sequence = 0;
          if (ClipboardChunk::assemble(&filter, cached, id, sequence, state, kClipboardLimit) ==
              ClipboardChunkAssemblyStatus::Finished) {
            Clipboard clipboard;
            clipboard.unmarshall(cached, 0);
            cached.clear();
          }
        } else if (const char *format = formatForCode(code)) {
          Fields fields(format);
          fields.read(&filter, format);
        }
      }
    } catch (const BadClientException &) {
      // A protocol error of the peer: the connection would be dropped.
    }
  }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  new Arch(); // the process's platform object, kept for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  std::size_t piece = 0;
  std::string input;
  if (!fuzz::splitInput(data, size, piece, input)) {
    return 0;
  }

  ManualEventQueue events;
  auto *socket = new MemoryStream(&events);
  PacketStreamFilter filter(&events, socket, true);
  Reader reader;
  events.addHandler(brimlock::EventTypes::StreamInputReady, filter.getEventTarget(),
                    [&](const Event &) { reader.readAll(filter); });

  for (std::size_t offset = 0; offset < input.size(); offset += piece) {
    socket->deliver(input.substr(offset, piece));
    events.dispatchAll();
  }
  socket->endInput();
  events.dispatchAll();
  reader.readAll(filter);

  Clipboard clipboard;
  clipboard.unmarshall(input, 0);
  return 0;
}
