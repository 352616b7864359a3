#pragma once

#include "runtime/BaseException.h"

// Thread errors.
class MTException : public BaseException
{
public:
  using BaseException::BaseException;
};

// The platform could not start a thread.
class MTThreadUnavailableException : public MTException
{
public:
  using MTException::MTException;

protected:
  QString getWhat() const override;
};
