#pragma once

#include "runtime/IOException.h"

#include <cstdint>

// A message, or a field of one, is larger than a conforming peer accepts; it
// was refused before anything was written.
class MessageTooLongException : public IOException
{
public:
  // what names the part refused ("message", "field"); size and limit are in
  // bytes, or in elements for a vector field.
  MessageTooLongException(const char *what, std::uint64_t size, std::uint64_t limit);

  std::uint64_t getSize() const { return m_size; }
  std::uint64_t getLimit() const { return m_limit; }

protected:
  QString getWhat() const override;

private:
  const char *m_what;
  std::uint64_t m_size;
  std::uint64_t m_limit;
};
