#pragma once

#include "net/ISocket.h"

#include <memory>

class IDataSocket;

// A listening socket. It posts ListenSocketConnecting when a connection waits; its owner then
// calls accept.
class IListenSocket : public ISocket
{
public:
  // The accepted connection, owned by the caller, or null when none could be taken.
  virtual std::unique_ptr<IDataSocket> accept() = 0;
};
