#pragma once

#include "runtime/BaseException.h"

#include <string>

namespace brimlock::server {

// An error of the server configuration reader: the text reads
// "read error: line <n>: <message>", n being the number of the line that was
// being read.
class ServerConfigReadException : public BaseException
{
public:
  ServerConfigReadException(int line, const std::string &message);
  // The message is pattern with "%{1}" replaced by argument.
  ServerConfigReadException(int line, const std::string &pattern, const std::string &argument);

protected:
  QString getWhat() const override;

private:
  std::string m_error;
};

} // namespace brimlock::server
