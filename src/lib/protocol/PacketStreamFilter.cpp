#include "protocol/PacketStreamFilter.h"

#include "protocol/MessageTooLongException.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "runtime/Lock.h"
#include "runtime/Log.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const std::uint32_t kReadChunk = 4096;

std::uint32_t decodeLength(const void *bytes)
{
  const auto *b = static_cast<const std::uint8_t *>(bytes);
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
         std::uint32_t(b[3]);
}

} // namespace

PacketStreamFilter::PacketStreamFilter(IEventQueue *events, brimlock::IStream *stream, bool adoptStream)
    : StreamFilter(events, stream, adoptStream), m_events(events)
{
}

PacketStreamFilter::~PacketStreamFilter() = default;

void PacketStreamFilter::close()
{
  {
    Lock lock(&m_mutex);
    resetInput();
  }
  StreamFilter::close();
}

void PacketStreamFilter::shutdownInput()
{
  {
    Lock lock(&m_mutex);
    resetInput();
  }
  StreamFilter::shutdownInput();
}

std::uint32_t PacketStreamFilter::read(void *buffer, std::uint32_t n)
{
  if (n == 0) {
    return 0;
  }
  Lock lock(&m_mutex);

  if (!hasMessageBytes()) {
    // The packet in hand (if any) is used up: this read starts the next one,
    // and only a whole one.
    m_inMessage = false;
    if (!headPacketWhole()) {
      // The rest may still wait in the wrapped stream, which the bound kept
      // from being taken.
      pullInput();
    }
    if (!headPacketWhole()) {
      if (m_inputShutdown) {
        reportEndOfInput();
      }
      return 0;
    }
    m_inMessage = true;
    m_messageLeft = m_size;
    m_size = 0;
  }

  const std::uint32_t count = std::min(n, m_messageLeft);
  if (buffer != nullptr) {
    std::memcpy(buffer, m_buffer.peek(count), count);
  }
  m_buffer.pop(count);
  m_messageLeft -= count;
  if (m_messageLeft == 0) {
    takeLength();
  }

  if (m_inputShutdown && !readyLocked()) {
    pullInput();
    if (!readyLocked()) {
      reportEndOfInput();
    }
  }
  return count;
}

void PacketStreamFilter::write(const void *buffer, std::uint32_t n)
{
  if (n > kMaxPacketSize) {
    brimlock::log("%z1packet of %u bytes exceeds maximum allowed size: %u", n, kMaxPacketSize);
    throw MessageTooLongException("packet", n, kMaxPacketSize);
  }
  std::array<std::uint8_t, 4 + kOneWriteBody> packet;
  packet[0] = static_cast<std::uint8_t>(n >> 24);
  packet[1] = static_cast<std::uint8_t>(n >> 16);
  packet[2] = static_cast<std::uint8_t>(n >> 8);
  packet[3] = static_cast<std::uint8_t>(n);
  if (n <= kOneWriteBody) {
    // A message goes out as one write: written apart, the length leaves in a segment (a record,
    // over TLS) of its own, and the peer wakes up for it and again for the body.
    std::copy_n(static_cast<const std::uint8_t *>(buffer), n, packet.begin() + 4);
    getStream()->write(packet.data(), 4 + n);
    return;
  }
  getStream()->write(packet.data(), 4);
  getStream()->write(buffer, n);
}

bool PacketStreamFilter::isReady() const
{
  Lock lock(&m_mutex);
  return readyLocked();
}

std::uint32_t PacketStreamFilter::getSize() const
{
  Lock lock(&m_mutex);
  if (m_inMessage) {
    return m_messageLeft;
  }
  return headPacketWhole() ? m_size : 0;
}

void PacketStreamFilter::filterEvent(const Event &event)
{
  switch (event.getType()) {
  case brimlock::EventTypes::StreamInputReady: {
    bool changed = false;
    {
      Lock lock(&m_mutex);
      changed = readMore();
    }
    if (changed) {
      StreamFilter::filterEvent(event);
    }
    return;
  }

  case brimlock::EventTypes::StreamInputShutdown:
    endOfInput();
    return;

  case brimlock::EventTypes::SocketDisconnected:
    // A connection that ends abruptly (a reset) announces no end of stream:
    // its input has ended all the same, and users who watch for that learn it
    // the same way whatever ended the connection.
    endOfInput();
    StreamFilter::filterEvent(event);
    return;

  default:
    StreamFilter::filterEvent(event);
    return;
  }
}

void PacketStreamFilter::endOfInput()
{
  Lock lock(&m_mutex);
  m_inputShutdown = true;
  // The bound may have left bytes in the wrapped stream: take them first.
  const bool wasReady = readyLocked();
  pullInput();
  if (readyLocked()) {
    // Whole packets are still to be read; read reports the end after them.
    if (!wasReady) {
      post(brimlock::EventTypes::StreamInputReady);
    }
    return;
  }
  reportEndOfInput();
}

void PacketStreamFilter::resetInput()
{
  m_size = 0;
  m_inMessage = false;
  m_messageLeft = 0;
  m_buffer.pop(m_buffer.getSize());
}

bool PacketStreamFilter::takeLength()
{
  if (m_size != 0 || m_messageLeft != 0) {
    return true;
  }
  while (m_buffer.getSize() >= 4) {
    const std::uint32_t length = decodeLength(m_buffer.peek(4));
    m_buffer.pop(4);
    if (length == 0) {
      continue; // an empty packet carries no message
    }
    m_size = length;
    if (length > kMaxPacketSize) {
      // The size stays, so the filter never becomes ready again.
      brimlock::log("%z1packet of %u bytes exceeds maximum allowed size: %u", length, kMaxPacketSize);
      post(brimlock::EventTypes::StreamInputFormatError);
      return false;
    }
    return true;
  }
  return true;
}

bool PacketStreamFilter::headPacketWhole() const
{
  return m_size != 0 && m_size <= kMaxPacketSize && m_buffer.getSize() >= m_size;
}

bool PacketStreamFilter::hasMessageBytes() const
{
  return m_inMessage && m_messageLeft > 0;
}

bool PacketStreamFilter::readyLocked() const
{
  return hasMessageBytes() || headPacketWhole();
}

bool PacketStreamFilter::formatError() const
{
  return m_size > kMaxPacketSize;
}

bool PacketStreamFilter::readMore()
{
  const bool wasReady = readyLocked();
  pullInput();
  return readyLocked() != wasReady;
}

void PacketStreamFilter::pullInput()
{
  // After a format error the stream cannot be framed any more: nothing more
  // is taken, and the user ends the connection.
  std::uint8_t chunk[kReadChunk];
  while (!formatError() && m_buffer.getSize() < kMaxBuffered) {
    const std::uint32_t n = getStream()->read(chunk, kReadChunk);
    if (n == 0) {
      break;
    }
    m_buffer.write(chunk, n);
    if (!takeLength()) {
      break;
    }
  }
}

void PacketStreamFilter::post(brimlock::EventTypes type)
{
  m_events->addEvent(Event(type, getEventTarget()));
}

void PacketStreamFilter::reportEndOfInput()
{
  if (m_shutdownReported) {
    return;
  }
  m_shutdownReported = true;
  // Bytes left behind belong to a packet the end of input cut off (a length
  // over the limit was reported when it was taken).
  if (m_size <= kMaxPacketSize && (m_size != 0 || m_buffer.getSize() > 0)) {
    brimlock::log("%z2input ended inside a packet, %u bytes dropped", m_buffer.getSize());
    post(brimlock::EventTypes::StreamInputFormatError);
  }
  resetInput();
  post(brimlock::EventTypes::StreamInputShutdown);
}
