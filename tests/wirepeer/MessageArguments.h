#pragma once

// Turns the text arguments of a "send" command into the arguments of
// ProtocolUtil::writef, directive by directive, and sends the message.
//
// Argument spelling, one blank-separated word per directive:
//   %1i %2i %4i   a number: decimal or 0x hexadecimal, may be negative
//   %1I %2I %4I   numbers separated by commas, or "-" for an empty list
//   %s %7s %S     text as it stands, "hex:<digits>" for bytes, or
//                 "fill:<n>" for n bytes of 'a'
//   %%            no word

#include "net/IStream.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class MessageArguments
{
public:
  // The largest number of writef arguments a command may give.
  static constexpr std::size_t kMaxArguments = 8;

  // Throws std::invalid_argument for words that do not match the format.
  MessageArguments(const std::string &format, const std::vector<std::string> &words);
  MessageArguments(const MessageArguments &) = delete;
  MessageArguments &operator=(const MessageArguments &) = delete;

  // Writes the message with ProtocolUtil::writef.
  void send(brimlock::IStream *stream) const;

  // "hex:..." and "fill:..." words decoded; other words as they stand.
  static std::string decodeBytes(const std::string &word);

private:
  struct Argument
  {
    bool isPointer;
    int number;
    const void *pointer;
  };

  std::string m_format;
  std::vector<Argument> m_arguments;
  // Storage the pointer arguments point into (stable addresses).
  std::vector<std::unique_ptr<std::string>> m_strings;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> m_bytes;
  std::vector<std::unique_ptr<std::vector<std::uint16_t>>> m_shorts;
  std::vector<std::unique_ptr<std::vector<std::uint32_t>>> m_words;
};
