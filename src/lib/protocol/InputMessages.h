#pragma once

// Writes the input messages whose format depends on the protocol version in
// effect (the minor version of protocol 1):
//   key down    1.0 "DKDN" key, mask; 1.1-1.7 "DKDN" + button; 1.8 "DKDL" + button, language
//   key repeat  1.0 "DKRP" key, mask, count; 1.1-1.7 + button; 1.8 + button, language
//   key up      1.0 "DKUP" key, mask; 1.1 on + button
//   wheel       1.0-1.2 "DMWM" vertical delta; 1.3 on horizontal and vertical
//
// A key id travels in 16 bits. A key above 0xFFFF would arrive as another key
// (even a special one), so it is never sent: the message is dropped with a
// log line and the operation returns false. Modifier bits above 15 carry no
// meaning and are not sent.
//
// Stateless; runs on the caller's thread.

#include "net/IStream.h"

#include <cstdint>
#include <string>

class InputMessages
{
public:
  // The largest key id the protocol can carry.
  static constexpr std::uint32_t kMaxWireKey = 0xFFFF;

  static bool keyDown(brimlock::IStream *stream, int minor, std::uint32_t key, std::uint32_t mask,
                      std::uint16_t button, const std::string &language);
  static bool keyRepeat(brimlock::IStream *stream, int minor, std::uint32_t key, std::uint32_t mask,
                        std::int32_t count, std::uint16_t button, const std::string &language);
  static bool keyUp(brimlock::IStream *stream, int minor, std::uint32_t key, std::uint32_t mask,
                    std::uint16_t button);
  static void mouseWheel(brimlock::IStream *stream, int minor, std::int32_t xDelta, std::int32_t yDelta);
};
