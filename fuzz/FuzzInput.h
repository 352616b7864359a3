#pragma once

// The input of a fuzz target cut into the pieces a socket delivers.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The input after its first byte, which chooses the size of the pieces the
// socket delivers. False for an empty input.
inline bool splitInput(const std::uint8_t *data, std::size_t size, std::size_t &piece, std::string &input)
{
  if (size == 0) {
    return false;
  }
  piece = 1 + data[0] % 64 * 37;
  input.assign(reinterpret_cast<const char *>(data) + 1, size - 1);
  return true;
}

} // namespace fuzz
