#pragma once

#include "net/ISocketFactory.h"
#include "net/TlsPaths.h"

class IEventQueue;
class SocketMultiplexer;

// Makes the sockets of the core: plain TCP sockets for SecurityLevel::PlainText, TLS sockets (with
// their client-side TLS context made) using the TLS files for every other level. The sockets post
// their events to the given queue and are serviced by the given multiplexer; neither is owned.
class TCPSocketFactory : public ISocketFactory
{
public:
  TCPSocketFactory(IEventQueue *events, SocketMultiplexer *socketMultiplexer, TlsPaths paths);

  // Throw SocketCreateException when the platform refuses the socket.
  std::unique_ptr<IDataSocket> create(IArchNetwork::AddressFamily family, SecurityLevel level) const override;
  std::unique_ptr<IListenSocket> createListen(IArchNetwork::AddressFamily family,
                                              SecurityLevel level) const override;

private:
  IEventQueue *m_events;
  SocketMultiplexer *m_socketMultiplexer;
  TlsPaths m_paths;
};
