#pragma once

#include "runtime/BaseException.h"

#include <cstdint>
#include <string>

// Socket errors.
class SocketException : public BaseException
{
public:
  using BaseException::BaseException;
};

// A network address could not be parsed, checked or resolved.
class SocketAddressException : public SocketException
{
public:
  enum class SocketError { Unknown = 0, NotFound = 1, NoAddress = 2, Unsupported = 3, BadPort = 4 };

  SocketAddressException(SocketError error, const std::string &hostname, int32_t port);

  SocketError getError() const noexcept { return m_error; }
  const std::string &getHostname() const noexcept { return m_hostname; }
  int32_t getPort() const noexcept { return m_port; }

protected:
  QString getWhat() const override;

private:
  SocketError m_error;
  std::string m_hostname;
  int32_t m_port;
};

// Socket errors whose message is the socket layer's text (the cause), which
// the text of each subclass embeds.
class SocketWithWhatException : public SocketException
{
public:
  using SocketException::SocketException;

  const char *what() const noexcept override { return whatBuiltOnce(); }
};

// Binding a socket failed for a reason other than the address being in use.
class SocketBindException : public SocketWithWhatException
{
public:
  using SocketWithWhatException::SocketWithWhatException;

protected:
  QString getWhat() const override;
};

// Binding a socket failed because the address is in use.
class SocketAddressInUseException : public SocketWithWhatException
{
public:
  using SocketWithWhatException::SocketWithWhatException;

protected:
  QString getWhat() const override;
};

// Connecting a socket failed.
class SocketConnectException : public SocketWithWhatException
{
public:
  using SocketWithWhatException::SocketWithWhatException;

protected:
  QString getWhat() const override;
};

// Creating a socket failed.
class SocketCreateException : public SocketWithWhatException
{
public:
  using SocketWithWhatException::SocketWithWhatException;

protected:
  QString getWhat() const override;
};
