#include "gui/audio/peers/MdnsWire.h"

#include <array>
#include <cstring>
#include <optional>

namespace brimlock::audio::mdns {

namespace {

std::uint16_t read16(Message message, std::size_t position)
{
  return static_cast<std::uint16_t>(message[position] << 8 | message[position + 1]);
}

std::uint32_t read32(Message message, std::size_t position)
{
  return std::uint32_t{read16(message, position)} << 16 | read16(message, position + 2);
}

// One label reached from a position, after following the compression pointers there.
struct Label
{
  bool end = false;
  std::size_t start = 0;
  std::size_t length = 0;
  // Where the name goes on after this label.
  std::size_t next = 0;
};

std::optional<Label> readLabel(Message message, std::size_t position)
{
  for (int pointers = 0;; ++pointers) {
    if (position >= message.size()) {
      return std::nullopt;
    }
    const std::uint8_t first = message[position];
    if (first == 0) {
      return Label{true, position, 0, position + 1};
    }
    if (first < 0xC0) {
      if (position + 1 + first > message.size()) {
        return std::nullopt;
      }
      return Label{false, position + 1, first, position + 1 + first};
    }
    if (pointers == kMaxPointersInARow || position + 1 >= message.size()) {
      return std::nullopt;
    }
    position = static_cast<std::size_t>((first & 0x3F) << 8 | message[position + 1]);
  }
}

// Walks a name label by label; `visit` sees each label before the end. Returns the position just
// past the name, or -1.
template <typename Visit> std::ptrdiff_t walkName(Message message, std::size_t position, Visit visit)
{
  std::optional<std::size_t> firstPointer;
  for (int reads = 0; reads < kMaxLabelReads; ++reads) {
    if (!firstPointer && position < message.size() && message[position] >= 0xC0) {
      firstPointer = position;
    }
    const auto label = readLabel(message, position);
    if (!label) {
      return -1;
    }
    if (label->end) {
      return static_cast<std::ptrdiff_t>(firstPointer ? *firstPointer + 2 : label->next);
    }
    visit(*label);
    position = label->next;
  }
  return -1;
}

void write16(std::span<std::uint8_t> buffer, std::size_t position, std::uint16_t value)
{
  buffer[position] = static_cast<std::uint8_t>(value >> 8);
  buffer[position + 1] = static_cast<std::uint8_t>(value);
}

// Writes one message: names compressed against the labels already written, by a ring of the
// last 16 label positions. Any write that does not fit fails the whole message.
class MessageWriter
{
public:
  explicit MessageWriter(std::span<std::uint8_t> buffer) : m_buffer(buffer)
  {
    std::memset(buffer.data(), 0, buffer.size());
  }

  bool failed() const { return m_failed; }
  std::size_t position() const { return m_position; }

  void put16(std::uint16_t value)
  {
    if (reserve(2)) {
      write16(m_buffer, m_position, value);
      m_position += 2;
    }
  }

  void put32(std::uint32_t value)
  {
    put16(static_cast<std::uint16_t>(value >> 16));
    put16(static_cast<std::uint16_t>(value));
  }

  void putBytes(std::span<const std::uint8_t> bytes)
  {
    if (reserve(bytes.size())) {
      std::memcpy(m_buffer.data() + m_position, bytes.data(), bytes.size());
      m_position += bytes.size();
    }
  }

  // Sets a 16-bit field written earlier (a data length).
  void set16(std::size_t position, std::uint16_t value)
  {
    if (!m_failed) {
      write16(m_buffer, position, value);
    }
  }

  // Writes a dotted name ("a.b.local." or without the final dot) with compression.
  void putName(std::string_view name)
  {
    if (name.ends_with('.')) {
      name.remove_suffix(1);
    }
    while (!name.empty()) {
      if (const auto kept = findKept(name)) {
        put16(static_cast<std::uint16_t>(0xC000 | *kept));
        return;
      }
      const std::string_view label = name.substr(0, name.find('.'));
      if (label.size() > 63 || !reserve(1 + label.size())) {
        m_failed = true;
        return;
      }
      keep(m_position);
      m_buffer[m_position++] = static_cast<std::uint8_t>(label.size());
      putBytes({reinterpret_cast<const std::uint8_t *>(label.data()), label.size()});
      name.remove_prefix(std::min(name.size(), label.size() + 1));
    }
    if (reserve(1)) {
      m_buffer[m_position++] = 0;
    }
  }

private:
  bool reserve(std::size_t size)
  {
    if (m_failed || m_position + size > m_buffer.size()) {
      m_failed = true;
    }
    return !m_failed;
  }

  void keep(std::size_t position)
  {
    m_kept[m_keptCount % m_kept.size()] = position;
    ++m_keptCount;
  }

  // A kept position where the whole rest of the name (its labels, then the end) is written.
  std::optional<std::size_t> findKept(std::string_view name) const
  {
    const Message written{m_buffer.data(), m_position};
    for (std::size_t slot = 0; slot < std::min(m_keptCount, m_kept.size()); ++slot) {
      std::string_view rest = name;
      bool same = true;
      const auto end = walkName(written, m_kept[slot], [&](const Label &label) {
        const std::string_view expected = rest.substr(0, rest.find('.'));
        same = same && !rest.empty() &&
               expected == std::string_view(reinterpret_cast<const char *>(written.data() + label.start),
                                            label.length);
        rest.remove_prefix(std::min(rest.size(), expected.size() + 1));
      });
      if (end >= 0 && same && rest.empty()) {
        return m_kept[slot];
      }
    }
    return std::nullopt;
  }

  std::span<std::uint8_t> m_buffer;
  std::size_t m_position = 0;
  bool m_failed = false;
  std::array<std::size_t, 16> m_kept{};
  std::size_t m_keptCount = 0;
};

// A record's type, class and TTL, then a data length filled in by finishRecord.
std::size_t beginRecord(MessageWriter &writer, std::uint16_t type, std::uint32_t ttl)
{
  writer.put16(type);
  writer.put16(kClassIn);
  writer.put32(ttl);
  const std::size_t lengthPosition = writer.position();
  writer.put16(0);
  return lengthPosition;
}

void finishRecord(MessageWriter &writer, std::size_t lengthPosition)
{
  writer.set16(lengthPosition, static_cast<std::uint16_t>(writer.position() - lengthPosition - 2));
}

} // namespace

std::ptrdiff_t skipName(Message message, std::size_t position)
{
  return walkName(message, position, [](const Label &) {});
}

std::string decodeName(Message message, std::size_t position)
{
  std::array<char, kNameBufferSize> text;
  std::size_t length = 0;
  const auto end = walkName(message, position, [&](const Label &label) {
    const std::size_t copied = std::min(label.length, text.size() - length);
    std::memcpy(text.data() + length, message.data() + label.start, copied);
    length += copied;
    if (length < text.size()) {
      text[length++] = '.';
    }
  });
  return end < 0 ? std::string() : std::string(text.data(), length);
}

void readMessage(Message message, const std::function<void(const Entry &)> &handle)
{
  if (message.size() < kHeaderSize) {
    return;
  }
  const std::uint16_t questions = read16(message, 4);
  const std::uint16_t counts[3] = {read16(message, 6), read16(message, 8), read16(message, 10)};
  std::size_t position = kHeaderSize;

  for (std::uint16_t i = 0; i < questions; ++i) {
    const std::size_t start = position;
    const auto end = skipName(message, start);
    if (end < 0 || static_cast<std::size_t>(end) + 4 > message.size()) {
      position = start;
      break;
    }
    const auto afterName = static_cast<std::size_t>(end);
    const std::uint16_t type = read16(message, afterName);
    const std::uint16_t klass = read16(message, afterName + 2) & 0x7FFF;
    position = afterName + 4;
    if (klass != kClassIn && klass != kClassAny) {
      break;
    }
    handle(Entry{true, start, type, 0, start, afterName - start});
  }

  for (int section = 0; section < 3; ++section) {
    std::uint16_t read = 0;
    for (std::uint16_t i = 0; i < counts[section]; ++i) {
      const std::size_t start = position;
      const auto end = skipName(message, start);
      const std::size_t fields = end < 0 ? start : static_cast<std::size_t>(end);
      if (fields >= message.size() || message.size() - fields < 10) {
        break;
      }
      const std::uint16_t type = read16(message, fields);
      const std::uint32_t ttl = read32(message, fields + 4);
      const std::uint16_t dataLength = read16(message, fields + 8);
      if (fields + 10 + dataLength <= message.size()) {
        ++read;
        handle(Entry{false, start, type, ttl, fields + 10, dataLength});
      }
      position = fields + 10 + dataLength;
    }
    if (section < 2 && read < counts[section]) {
      return;
    }
  }
}

std::size_t writeQuery(std::span<std::uint8_t> buffer)
{
  MessageWriter writer(buffer);
  writer.put16(0);
  writer.put16(0);
  writer.put16(1);
  writer.put16(0);
  writer.put16(0);
  writer.put16(0);
  // The query's name is written plainly; nothing before it could be pointed at.
  writer.putName(kServiceType);
  writer.put16(kTypePtr);
  writer.put16(kClassIn);
  return writer.failed() ? 0 : writer.position();
}

std::size_t writeResponse(std::span<std::uint8_t> buffer, const OwnRecords &own)
{
  if (own.address.size() != 4 && own.address.size() != 16) {
    return 0;
  }
  const std::string label(own.label);
  const std::string instance = label + "." + std::string(kServiceType);
  const std::string host = label + ".local.";

  MessageWriter writer(buffer);
  writer.put16(0);
  writer.put16(0x8400);
  writer.put16(0);
  writer.put16(1);
  writer.put16(0);
  writer.put16(3);

  writer.putName(kServiceType);
  std::size_t length = beginRecord(writer, kTypePtr, own.ttl);
  writer.putName(instance);
  finishRecord(writer, length);

  writer.putName(instance);
  length = beginRecord(writer, kTypeSrv, own.ttl);
  writer.put16(0);
  writer.put16(0);
  writer.put16(own.port);
  writer.putName(host);
  finishRecord(writer, length);

  writer.putName(host);
  length = beginRecord(writer, own.address.size() == 4 ? kTypeA : kTypeAaaa, own.ttl);
  writer.putBytes(own.address);
  finishRecord(writer, length);

  writer.putName(instance);
  length = beginRecord(writer, kTypeTxt, own.ttl);
  const std::uint8_t emptyText[] = {0};
  writer.putBytes(emptyText);
  finishRecord(writer, length);

  return writer.failed() ? 0 : writer.position();
}

} // namespace brimlock::audio::mdns
