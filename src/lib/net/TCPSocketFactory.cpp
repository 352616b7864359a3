#include "net/TCPSocketFactory.h"

#include "net/SecureListenSocket.h"
#include "net/SecureSocket.h"
#include "net/TCPListenSocket.h"
#include "net/TCPSocket.h"

TCPSocketFactory::TCPSocketFactory(IEventQueue *events, SocketMultiplexer *socketMultiplexer, TlsPaths paths)
    : m_events(events), m_socketMultiplexer(socketMultiplexer), m_paths(std::move(paths))
{
}

std::unique_ptr<IDataSocket> TCPSocketFactory::create(IArchNetwork::AddressFamily family,
                                                      SecurityLevel level) const
{
  if (level == SecurityLevel::PlainText) {
    return std::make_unique<TCPSocket>(m_events, m_socketMultiplexer, family);
  }
  auto socket = std::make_unique<SecureSocket>(m_events, m_socketMultiplexer, family, level, m_paths);
  socket->initSsl(false);
  return socket;
}

std::unique_ptr<IListenSocket> TCPSocketFactory::createListen(IArchNetwork::AddressFamily family,
                                                              SecurityLevel level) const
{
  if (level == SecurityLevel::PlainText) {
    return std::make_unique<TCPListenSocket>(m_events, m_socketMultiplexer, family);
  }
  return std::make_unique<SecureListenSocket>(m_events, m_socketMultiplexer, family, level, m_paths);
}
