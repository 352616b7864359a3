#pragma once

#include "runtime/BaseException.h"

#include <string>

// Root of the application and protocol errors of the core.
class BrimlockException : public BaseException
{
public:
  using BaseException::BaseException;
};

// A peer sent a malformed message; the protocol code treats the peer as
// broken. A message given at construction ("Too long message received") is
// the text.
class BadClientException : public BrimlockException
{
public:
  using BrimlockException::BrimlockException;

protected:
  QString getWhat() const override;
};

// The server's protocol setting names neither dialect.
class InvalidProtocolException : public BrimlockException
{
public:
  using BrimlockException::BrimlockException;

protected:
  QString getWhat() const override;
};

// A peer speaks a protocol version this program cannot talk to.
class IncompatibleClientException : public BrimlockException
{
public:
  IncompatibleClientException(int major, int minor);

  int getMajor() const noexcept { return m_major; }
  int getMinor() const noexcept { return m_minor; }

protected:
  QString getWhat() const override;

private:
  int m_major;
  int m_minor;
};

// A client connected under a name that is already connected.
class DuplicateClientException : public BrimlockException
{
public:
  explicit DuplicateClientException(const std::string &name);

  const std::string &getName() const noexcept { return m_name; }

protected:
  QString getWhat() const override;

private:
  std::string m_name;
};

// A client connected under a name the layout does not know.
class UnknownClientException : public BrimlockException
{
public:
  explicit UnknownClientException(const std::string &name);

  const std::string &getName() const noexcept { return m_name; }

protected:
  QString getWhat() const override;

private:
  std::string m_name;
};

// Ends the application with an exit code; the core thread's body catches it.
class ExitAppException : public BrimlockException
{
public:
  explicit ExitAppException(int code);

  int getCode() const noexcept { return m_code; }

protected:
  QString getWhat() const override;

private:
  int m_code;
};
