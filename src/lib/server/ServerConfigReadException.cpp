#include "server/ServerConfigReadException.h"

#include "runtime/StringUtil.h"

namespace brimlock::server {

ServerConfigReadException::ServerConfigReadException(int line, const std::string &message)
    : m_error(brimlock::string::sprintf("line %d: %s", line, message.c_str()))
{
}

ServerConfigReadException::ServerConfigReadException(int line, const std::string &pattern,
                                                     const std::string &argument)
    : m_error(brimlock::string::sprintf("line %d: ", line) +
              brimlock::string::format(pattern.c_str(), argument.c_str()))
{
}

QString ServerConfigReadException::getWhat() const
{
  return format("ServerConfigReadException", "read error: %{1}", m_error.c_str());
}

} // namespace brimlock::server
