#include "protocol/MessageTooLongException.h"

#include <string>

MessageTooLongException::MessageTooLongException(const char *what, std::uint64_t size, std::uint64_t limit)
    : m_what(what), m_size(size), m_limit(limit)
{
}

QString MessageTooLongException::getWhat() const
{
  const std::string size = std::to_string(m_size);
  const std::string limit = std::to_string(m_limit);
  return format("MessageTooLongException", "%{1} too long to send: size %{2}, limit %{3}", m_what,
                size.c_str(), limit.c_str());
}
