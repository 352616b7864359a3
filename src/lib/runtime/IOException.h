#pragma once

#include "runtime/BaseException.h"

// Stream errors.
class IOException : public BaseException
{
public:
  using BaseException::BaseException;
};

// An operation on a stream that was already closed.
class IOClosedException : public IOException
{
public:
  using IOException::IOException;

protected:
  QString getWhat() const override;
};

// The stream ended inside a message.
class IOEndOfStreamException : public IOException
{
public:
  using IOException::IOException;

protected:
  QString getWhat() const override;
};

// A stream operation that would have to wait.
class IOWouldBlockException : public IOException
{
public:
  using IOException::IOException;

protected:
  QString getWhat() const override;
};

// Failures to close a stream.
class IOCloseException : public IOException
{
public:
  using IOException::IOException;
};

// Closing a socket failed; the message is the socket layer's text (the cause),
// which the text embeds.
class SocketIOCloseException : public IOCloseException
{
public:
  using IOCloseException::IOCloseException;

  const char *what() const noexcept override { return whatBuiltOnce(); }

protected:
  QString getWhat() const override;
};

// A received message does not match the expected format.
class XIOReadMismatch : public IOException
{
public:
  using IOException::IOException;

protected:
  QString getWhat() const override;
};
