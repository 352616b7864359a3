#pragma once

// Carries one message per packet over another stream: each write goes out as
// a 4-byte big-endian body length followed by the body (in one write on the
// wrapped stream up to kOneWriteBody, else in two), and the user is told
// of a packet (StreamInputReady) only once its whole body has arrived.
//
// Every packet is one message, and a message is read inside its own packet:
// - read never returns bytes of two packets in one call;
// - once the user has started a packet, getSize() is what is left of it (0 at
//   its end), so a reader that checks it (ProtocolUtil::readf) sees a short
//   message end instead of taking bytes from the next one;
// - the next read after a packet is used up starts the next whole packet.
// A body of length 0 carries no message and is skipped. A length above
// kMaxPacketSize is a format error: StreamInputFormatError is posted and
// nothing more is delivered. write refuses a body above kMaxPacketSize with
// MessageTooLongException.
//
// Unread input is bounded: the filter takes bytes from the wrapped stream only
// while it holds less than kMaxBuffered, and takes more when the user starts a
// packet that is not whole yet. After a format error it takes nothing more.
//
// When the wrapped stream's input ends (its StreamInputShutdown, or a
// SocketDisconnected, which is passed on too), the whole packets still
// buffered are delivered first; then StreamInputShutdown reaches the user
// (once), preceded by StreamInputFormatError when a packet was cut off by the
// end.
//
// Events: handles every event of the wrapped stream (as StreamFilter does) and
// posts or passes on StreamInputReady, StreamInputShutdown and
// StreamInputFormatError to getEventTarget() (the filter itself).
//
// Threads: filterEvent, read, isReady and getSize run on the thread that
// dispatches the wrapped stream's events (the core thread); a mutex guards the
// input state against a reader on another thread. Lock order: this filter,
// then the wrapped socket, then the event queue. write takes no lock.

#include "net/StreamBuffer.h"
#include "net/StreamFilter.h"
#include "runtime/EventTypes.h"
#include "runtime/Mutex.h"

#include <cstdint>

class Event;
class IEventQueue;

class PacketStreamFilter : public StreamFilter
{
public:
  // The largest body accepted or sent, in bytes.
  static constexpr std::uint32_t kMaxPacketSize = 4 * 1024 * 1024;
  // A body up to this size is written with its length in one write; a longer one (a clipboard
  // chunk) is written after it, not copied.
  static constexpr std::uint32_t kOneWriteBody = 1024;
  // The most received bytes held before the user reads them: one largest
  // packet always fits.
  static constexpr std::uint32_t kMaxBuffered = kMaxPacketSize;

  PacketStreamFilter(IEventQueue *events, brimlock::IStream *stream, bool adoptStream = true);
  ~PacketStreamFilter() override;

  void close() override;
  std::uint32_t read(void *buffer, std::uint32_t n) override;
  void write(const void *buffer, std::uint32_t n) override;
  void shutdownInput() override;
  bool isReady() const override;
  std::uint32_t getSize() const override;

protected:
  void filterEvent(const Event &event) override;

private:
  void resetInput();
  bool takeLength();
  bool headPacketWhole() const;
  bool hasMessageBytes() const;
  bool readyLocked() const;
  bool formatError() const;
  bool readMore();
  void pullInput();
  void post(brimlock::EventTypes type);
  void endOfInput();
  void reportEndOfInput();

  mutable Mutex m_mutex;
  // Length of the packet at the head of the buffer, not yet started by the
  // user; 0 when no length has been taken.
  std::uint32_t m_size = 0;
  // Whether the user has started a packet, and how much of it is left.
  bool m_inMessage = false;
  std::uint32_t m_messageLeft = 0;
  // Received bytes not yet handed out; the taken length prefixes removed.
  StreamBuffer m_buffer;
  bool m_inputShutdown = false;
  bool m_shutdownReported = false;
  IEventQueue *m_events;
};
