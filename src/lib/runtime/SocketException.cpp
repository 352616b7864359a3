#include "runtime/SocketException.h"

#include "runtime/StringUtil.h"

SocketAddressException::SocketAddressException(SocketError error, const std::string &hostname, int32_t port)
    : m_error(error), m_hostname(hostname), m_port(port)
{
}

QString SocketAddressException::getWhat() const
{
  const std::string port = brimlock::string::sprintf("%d", m_port);
  const char *host = m_hostname.c_str();
  switch (m_error) {
  case SocketError::Unknown:
    return format("SocketAddressException::Unknown", "unknown error for: %{1}:%{2}", host, port.c_str());
  case SocketError::NotFound:
    return format("SocketAddressException::NotFound", "address not found for: %{1}", host);
  case SocketError::NoAddress:
    return format("SocketAddressException::NoAddress", "no address for: %{1}", host);
  case SocketError::Unsupported:
    return format("SocketAddressException::Unsupported", "unsupported address for: %{1}", host);
  case SocketError::BadPort:
    return format("SocketAddressException::BadPort", "invalid port");
  }
  return QString();
}

QString SocketBindException::getWhat() const
{
  return format("SocketBindException", "cannot bind address: %{1}", what());
}

QString SocketAddressInUseException::getWhat() const
{
  return format("SocketAddressInUseException", "cannot bind address: %{1}", what());
}

QString SocketConnectException::getWhat() const
{
  return format("SocketConnectException", "cannot connect socket: %{1}", what());
}

QString SocketCreateException::getWhat() const
{
  return format("SocketCreateException", "cannot create socket: %{1}", what());
}
