#pragma once

#include "net/SecurityLevel.h"
#include "runtime/IArchNetwork.h"

#include <memory>

class IDataSocket;
class IListenSocket;

// Makes data and listening sockets, plain or TLS by security level.
class ISocketFactory
{
public:
  virtual ~ISocketFactory() = default;
  virtual std::unique_ptr<IDataSocket> create(IArchNetwork::AddressFamily family,
                                              SecurityLevel level) const = 0;
  virtual std::unique_ptr<IListenSocket> createListen(IArchNetwork::AddressFamily family,
                                                      SecurityLevel level) const = 0;
};
