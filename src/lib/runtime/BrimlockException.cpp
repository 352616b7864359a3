#include "runtime/BrimlockException.h"

#include "runtime/StringUtil.h"

QString BadClientException::getWhat() const
{
  return QStringLiteral("BadClientException");
}

QString InvalidProtocolException::getWhat() const
{
  return QStringLiteral(
      "InvalidProtocolException; Check the options section of the server configuration file "
      "has a valid protocol defined.\nProtocol must be quillet (default) or halvern.\n "
      "Ex:\nsection: options\n\tprotocol = quillet\nend\n");
}

IncompatibleClientException::IncompatibleClientException(int major, int minor)
    : m_major(major), m_minor(minor)
{
}

QString IncompatibleClientException::getWhat() const
{
  return format("IncompatibleClientException", "incompatible client %{1}.%{2}",
                brimlock::string::sprintf("%d", m_major).c_str(),
                brimlock::string::sprintf("%d", m_minor).c_str());
}

DuplicateClientException::DuplicateClientException(const std::string &name) : m_name(name) {}

QString DuplicateClientException::getWhat() const
{
  return format("DuplicateClientException", "duplicate client %{1}", m_name.c_str());
}

UnknownClientException::UnknownClientException(const std::string &name) : m_name(name) {}

QString UnknownClientException::getWhat() const
{
  return format("UnknownClientException", "unknown client %{1}", m_name.c_str());
}

ExitAppException::ExitAppException(int code) : m_code(code) {}

QString ExitAppException::getWhat() const
{
  return format("ExitAppException", "exiting with code %{1}",
                brimlock::string::sprintf("%d", m_code).c_str());
}
