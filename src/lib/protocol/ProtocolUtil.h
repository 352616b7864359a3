#pragma once

// Writes and reads protocol messages with a small printf-like format language.
//
// A format is a byte string; outside a directive every character is a literal
// byte. Directives (all integers big-endian, no padding):
//   %1i %2i %4i  writef: an int, truncated to 1, 2 or 4 bytes
//                readf: a pointer to an unsigned integer of exactly that width
//   %1I %2I %4I  a pointer to a std::vector of uint8_t, uint16_t or uint32_t:
//                a 4-byte element count, then the elements
//   %s           a pointer to a std::string: a 4-byte byte count, then the bytes
//                (readf: the pointer may be null; the bytes are dropped)
//   %Ns          (N decimal, as %7s) exactly N bytes, no count; writef takes a
//                std::string of exactly N bytes
//   %S           writef only: a uint32_t count and a pointer to that many bytes
//   %%           writef: one "%" byte; readf: reads nothing
//
// Limits: a vector count or string length is at most kMaxFieldLength, and a
// whole message at most PacketStreamFilter::kMaxPacketSize. writef refuses a
// message beyond them with MessageTooLongException before writing anything,
// so nothing a conforming peer must refuse is ever sent.
//
// One writef is one message and one write on the stream: over a packet filter,
// one packet. One readf reads the rest of one message: the stream's getSize()
// is what is left of the message (a packet filter gives exactly the rest of
// the packet), so a message shorter than its format fails instead of taking
// bytes of the next message, and what the format leaves unread is discarded.
//
// Protocol code reads a message by starting it with a read of its four-letter
// code, then reading its fields with readf(stream, format + 4, ...); the hello
// messages, which have no code, are read with one readf as the first message
// of a connection. Finish every message with readf, also one without fields
// (an empty rest of format), so that what a longer message carries is
// discarded and never taken for the next code.
//
// readf never logs field values (key messages carry what the user types,
// clipboard messages what they copy): only formats and lengths.
//
// Stateless; runs on the caller's thread (the core thread for protocol work).

#include "net/IStream.h"

#include <cstdarg>
#include <cstdint>

class ProtocolUtil
{
public:
  // The largest vector count or string length inside a message.
  static constexpr std::uint32_t kMaxFieldLength = 1024 * 1024;

  // Builds the message and writes it with one write of its exact length; an
  // empty message is not written. Throws MessageTooLongException for a field
  // or message over its limit; exceptions of the stream's write pass through.
  static void writef(brimlock::IStream *stream, const char *format, ...);
  static void vwritef(brimlock::IStream *stream, const char *format, va_list args);

  // Reads the fields of one message; true when the whole format was read.
  // False when the stream or format is null, a literal byte differs, the
  // message ends before the format does, or memory runs out; fields read
  // before the failure keep their values. A vector count or string length
  // above kMaxFieldLength throws BadClientException ("Too long message
  // received") before anything of that size is allocated.
  static bool readf(brimlock::IStream *stream, const char *format, ...);
};
