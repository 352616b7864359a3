#include "protocol/ProtocolUtil.h"

#include "protocol/MessageTooLongException.h"
#include "protocol/PacketStreamFilter.h"
#include "runtime/BrimlockException.h"
#include "runtime/IOException.h"
#include "runtime/Log.h"

#include <QString>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::uint32_t kStackStringLength = 128;

// Reads the decimal width of a directive; fmt points just after the '%'.
std::uint32_t parseWidth(const char *&fmt)
{
  std::uint32_t width = 0;
  while (*fmt >= '0' && *fmt <= '9') {
    width = width * 10 + static_cast<std::uint32_t>(*fmt - '0');
    ++fmt;
  }
  return width;
}

bool isIntegerWidth(std::uint32_t width)
{
  return width == 1 || width == 2 || width == 4;
}

// --- writing ---------------------------------------------------------------

void checkFieldLength(std::uint64_t length)
{
  if (length > ProtocolUtil::kMaxFieldLength) {
    brimlock::log("%z1writef: field length %llu exceeds maximum allowed size: %u",
                  static_cast<unsigned long long>(length), ProtocolUtil::kMaxFieldLength);
    throw MessageTooLongException("field", length, ProtocolUtil::kMaxFieldLength);
  }
}

std::uint64_t vectorSize(std::uint32_t width, const void *vector)
{
  switch (width) {
  case 1:
    return static_cast<const std::vector<std::uint8_t> *>(vector)->size();
  case 2:
    return static_cast<const std::vector<std::uint16_t> *>(vector)->size();
  default:
    return static_cast<const std::vector<std::uint32_t> *>(vector)->size();
  }
}

// The first pass: the length of the message, with every limit checked.
std::uint64_t messageLength(const char *fmt, va_list args)
{
  std::uint64_t length = 0;
  while (*fmt != '\0') {
    if (*fmt++ != '%') {
      ++length;
      continue;
    }
    const std::uint32_t width = parseWidth(fmt);
    switch (*fmt++) {
    case 'i':
      va_arg(args, int);
      length += isIntegerWidth(width) ? width : 0;
      break;
    case 'I': {
      const void *vector = va_arg(args, const void *);
      if (!isIntegerWidth(width)) {
        brimlock::log("%z1format specifier %%I%d has invalid length", static_cast<int>(width));
        break;
      }
      const std::uint64_t count = vectorSize(width, vector);
      checkFieldLength(count);
      length += 4 + width * count;
      break;
    }
    case 's': {
      const std::string *text = va_arg(args, const std::string *);
      if (width == 0) {
        checkFieldLength(text->size());
        length += 4 + text->size();
      } else if (text->size() != width) {
        throw std::invalid_argument("writef: a fixed-width string field needs exactly its width in bytes");
      } else {
        length += width;
      }
      break;
    }
    case 'S': {
      const std::uint32_t count = va_arg(args, std::uint32_t);
      va_arg(args, const void *);
      checkFieldLength(count);
      length += 4 + std::uint64_t(count);
      break;
    }
    case '%':
      ++length;
      break;
    default:
      throw std::invalid_argument("writef: unknown format directive");
    }
  }
  if (length > PacketStreamFilter::kMaxPacketSize) {
    brimlock::log("%z1writef: message length %llu exceeds maximum allowed size: %u",
                  static_cast<unsigned long long>(length), PacketStreamFilter::kMaxPacketSize);
    throw MessageTooLongException("message", length, PacketStreamFilter::kMaxPacketSize);
  }
  return length;
}

void appendInt(std::vector<std::uint8_t> &out, std::uint32_t value, std::uint32_t width)
{
  for (std::uint32_t i = width; i > 0; --i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * (i - 1))));
  }
}

template <class T> void appendVector(std::vector<std::uint8_t> &out, const void *vector, std::uint32_t width)
{
  const auto &values = *static_cast<const std::vector<T> *>(vector);
  appendInt(out, static_cast<std::uint32_t>(values.size()), 4);
  for (T value : values) {
    appendInt(out, value, width);
  }
}

void appendBytes(std::vector<std::uint8_t> &out, const void *data, std::uint32_t n)
{
  const auto *bytes = static_cast<const std::uint8_t *>(data);
  out.insert(out.end(), bytes, bytes + n);
}

// The second pass: the bytes; the limits were checked by the first.
void writeMessage(std::vector<std::uint8_t> &out, const char *fmt, va_list args)
{
  while (*fmt != '\0') {
    if (*fmt != '%') {
      out.push_back(static_cast<std::uint8_t>(*fmt++));
      continue;
    }
    ++fmt;
    const std::uint32_t width = parseWidth(fmt);
    switch (*fmt++) {
    case 'i': {
      const int value = va_arg(args, int);
      if (isIntegerWidth(width)) {
        appendInt(out, static_cast<std::uint32_t>(value), width);
      }
      break;
    }
    case 'I': {
      const void *vector = va_arg(args, const void *);
      if (width == 1) {
        appendVector<std::uint8_t>(out, vector, width);
      } else if (width == 2) {
        appendVector<std::uint16_t>(out, vector, width);
      } else if (width == 4) {
        appendVector<std::uint32_t>(out, vector, width);
      }
      break;
    }
    case 's': {
      const std::string *text = va_arg(args, const std::string *);
      if (width == 0) {
        appendInt(out, static_cast<std::uint32_t>(text->size()), 4);
      }
      appendBytes(out, text->data(), static_cast<std::uint32_t>(text->size()));
      break;
    }
    case 'S': {
      const std::uint32_t count = va_arg(args, std::uint32_t);
      const void *data = va_arg(args, const void *);
      appendInt(out, count, 4);
      appendBytes(out, data, count);
      break;
    }
    default: // "%%"
      out.push_back('%');
      break;
    }
  }
}

// --- reading ---------------------------------------------------------------

// Reads exactly n bytes of the current message into buffer (null drops them).
void readBytes(brimlock::IStream *stream, void *buffer, std::uint32_t n)
{
  if (stream->getSize() < n) {
    brimlock::log("%z5unexpected disconnect in readf(), %d bytes left", static_cast<int>(n));
    throw IOEndOfStreamException();
  }
  auto *out = static_cast<std::uint8_t *>(buffer);
  while (n > 0) {
    const std::uint32_t got = stream->read(out, n);
    if (got == 0) {
      brimlock::log("%z5unexpected disconnect in readf(), %d bytes left", static_cast<int>(n));
      throw IOEndOfStreamException();
    }
    n -= got;
    if (out != nullptr) {
      out += got;
    }
  }
}

std::uint32_t decodeInt(const std::uint8_t *bytes, std::uint32_t width)
{
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < width; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

std::uint32_t readInt(brimlock::IStream *stream, std::uint32_t width)
{
  std::uint8_t bytes[4];
  readBytes(stream, bytes, width);
  return decodeInt(bytes, width);
}

void refuseTooLong()
{
  throw BadClientException(QStringLiteral("Too long message received"));
}

void readInteger(brimlock::IStream *stream, std::uint32_t width, void *destination)
{
  const std::uint32_t value = readInt(stream, width);
  brimlock::log("%z5readf: read %d byte integer", static_cast<int>(width));
  switch (width) {
  case 1:
    *static_cast<std::uint8_t *>(destination) = static_cast<std::uint8_t>(value);
    break;
  case 2:
    *static_cast<std::uint16_t *>(destination) = static_cast<std::uint16_t>(value);
    break;
  default:
    *static_cast<std::uint32_t *>(destination) = value;
    break;
  }
}

template <class T>
void readElements(const std::vector<std::uint8_t> &bytes, std::uint32_t width, void *vector)
{
  auto &values = *static_cast<std::vector<T> *>(vector);
  values.reserve(values.size() + bytes.size() / width);
  for (std::size_t i = 0; i < bytes.size(); i += width) {
    values.push_back(static_cast<T>(decodeInt(&bytes[i], width)));
  }
}

void readVector(brimlock::IStream *stream, std::uint32_t width, void *vector)
{
  const std::uint32_t count = readInt(stream, 4);
  if (count > ProtocolUtil::kMaxFieldLength) {
    brimlock::log("%z1readVectorSize: vector length exceeds maximum allowed size: %u", count);
    refuseTooLong();
  }
  const std::uint32_t length = count * width;
  if (stream->getSize() < length) {
    brimlock::log("%z5unexpected disconnect in readf(), %d bytes left", static_cast<int>(length));
    throw IOEndOfStreamException();
  }
  std::vector<std::uint8_t> bytes(length);
  readBytes(stream, bytes.data(), length);
  if (width == 1) {
    readElements<std::uint8_t>(bytes, width, vector);
  } else if (width == 2) {
    readElements<std::uint16_t>(bytes, width, vector);
  } else {
    readElements<std::uint32_t>(bytes, width, vector);
  }
}

void readString(brimlock::IStream *stream, std::uint32_t width, std::string *destination)
{
  const std::uint32_t length = width != 0 ? width : readInt(stream, 4);
  if (length > ProtocolUtil::kMaxFieldLength) {
    brimlock::log("%z1read: string length exceeds maximum allowed size: %u", length);
    refuseTooLong();
  }
  if (stream->getSize() < length) {
    brimlock::log("%z5unexpected disconnect in readf(), %d bytes left", static_cast<int>(length));
    throw IOEndOfStreamException();
  }
  if (length <= kStackStringLength) {
    char buffer[kStackStringLength];
    readBytes(stream, buffer, length);
    if (destination != nullptr) {
      destination->assign(buffer, length);
    }
  } else if (destination == nullptr) {
    readBytes(stream, nullptr, length);
  } else {
    std::string text;
    try {
      text.resize(length);
    } catch (const std::bad_alloc &) {
      brimlock::log("%z1bad alloc, unable to allocate memory %d bytes", static_cast<int>(length));
      brimlock::log("%z4bad_alloc detected: is there enough memory?");
      throw;
    }
    readBytes(stream, text.data(), length);
    *destination = std::move(text);
  }
  brimlock::log("%z5readf: read %d byte string", static_cast<int>(length));
}

void readLiteral(brimlock::IStream *stream, char expected)
{
  std::uint8_t received = 0;
  readBytes(stream, &received, 1);
  if (received != static_cast<std::uint8_t>(expected)) {
    brimlock::log("%z5readf: format mismatch: %c vs %c", expected, static_cast<char>(received));
    throw XIOReadMismatch();
  }
}

void readMessage(brimlock::IStream *stream, const char *fmt, va_list args)
{
  while (*fmt != '\0') {
    if (*fmt != '%') {
      readLiteral(stream, *fmt++);
      continue;
    }
    ++fmt;
    const std::uint32_t width = parseWidth(fmt);
    const char directive = *fmt++;
    switch (directive) {
    case 'i':
    case 'I': {
      void *destination = va_arg(args, void *);
      if (!isIntegerWidth(width)) {
        brimlock::log("%z1read: length to be read is wrong: '%d' should be 1,2, or 4",
                      static_cast<int>(width));
      } else if (directive == 'i') {
        readInteger(stream, width, destination);
      } else {
        readVector(stream, width, destination);
      }
      break;
    }
    case 's':
      readString(stream, width, va_arg(args, std::string *));
      break;
    case '%':
      break;
    default:
      brimlock::log("%z1readf: unknown format directive");
      throw XIOReadMismatch();
    }
  }
}

// Drops what the message left unread, so the next message starts at its own
// packet whatever this one contained.
class DiscardRestOfMessage
{
public:
  explicit DiscardRestOfMessage(brimlock::IStream *stream) : m_stream(stream) {}
  DiscardRestOfMessage(const DiscardRestOfMessage &) = delete;
  DiscardRestOfMessage &operator=(const DiscardRestOfMessage &) = delete;
  ~DiscardRestOfMessage()
  {
    if (const std::uint32_t rest = m_stream->getSize(); rest > 0) {
      brimlock::log("%z5readf: discarding %u unread bytes of the message", rest);
      m_stream->read(nullptr, rest);
    }
  }

private:
  brimlock::IStream *m_stream;
};

} // namespace

void ProtocolUtil::writef(brimlock::IStream *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  try {
    vwritef(stream, format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void ProtocolUtil::vwritef(brimlock::IStream *stream, const char *format, va_list args)
{
  brimlock::log("%z5writef(%s)", format);
  va_list lengthArgs;
  va_copy(lengthArgs, args);
  std::uint64_t length = 0;
  try {
    length = messageLength(format, lengthArgs);
  } catch (...) {
    va_end(lengthArgs);
    throw;
  }
  va_end(lengthArgs);
  if (length == 0) {
    return;
  }

  std::vector<std::uint8_t> bytes;
  bytes.reserve(length);
  writeMessage(bytes, format, args);

  const auto size = static_cast<std::uint32_t>(bytes.size());
  try {
    stream->write(bytes.data(), size);
  } catch (const BaseException &e) {
    brimlock::log("%z5exception <%s> during wrote %d bytes into stream", e.what(), static_cast<int>(size));
    throw;
  }
  brimlock::log("%z5wrote %d bytes", static_cast<int>(size));
}

bool ProtocolUtil::readf(brimlock::IStream *stream, const char *format, ...)
{
  if (stream == nullptr || format == nullptr) {
    return false;
  }
  brimlock::log("%z5readf(%s)", format);

  DiscardRestOfMessage discard(stream);
  va_list args;
  va_start(args, format);
  bool result = false;
  try {
    readMessage(stream, format, args);
    result = true;
  } catch (const IOException &) {
    result = false;
  } catch (const std::bad_alloc &) {
    result = false;
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  return result;
}
