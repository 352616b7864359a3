#include "net/TCPSocketFactory.h"

#include "net/TCPListenSocket.h"
#include "net/TCPSocket.h"

#include <stdexcept>

namespace {

void requirePlainText(SecurityLevel level)
{
  if (level != SecurityLevel::PlainText) {
    throw std::invalid_argument("this factory makes plain-text sockets only");
  }
}

} // namespace

TCPSocketFactory::TCPSocketFactory(IEventQueue *events, SocketMultiplexer *socketMultiplexer)
    : m_events(events), m_socketMultiplexer(socketMultiplexer)
{
}

std::unique_ptr<IDataSocket> TCPSocketFactory::create(IArchNetwork::AddressFamily family,
                                                      SecurityLevel level) const
{
  requirePlainText(level);
  return std::make_unique<TCPSocket>(m_events, m_socketMultiplexer, family);
}

std::unique_ptr<IListenSocket> TCPSocketFactory::createListen(IArchNetwork::AddressFamily family,
                                                              SecurityLevel level) const
{
  requirePlainText(level);
  return std::make_unique<TCPListenSocket>(m_events, m_socketMultiplexer, family);
}
