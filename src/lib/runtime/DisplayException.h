#pragma once

#include "runtime/BaseException.h"

#include <stdexcept>

// Errors of the local display.
class DisplayException : public BaseException
{
public:
  using BaseException::BaseException;
};

// The display could not be opened.
class DisplayOpenFailureException : public DisplayException
{
public:
  using DisplayException::DisplayException;

protected:
  QString getWhat() const override;
};

// The X11 display could not be opened.
class X11DisplayUnavailableException : public DisplayOpenFailureException
{
public:
  using DisplayOpenFailureException::DisplayOpenFailureException;

protected:
  QString getWhat() const override;
};

// The local computer's shape could not be read when its back end was made;
// the thrower gives the message.
class DisplayInvalidException : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};
