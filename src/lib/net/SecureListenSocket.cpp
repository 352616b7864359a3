#include "net/SecureListenSocket.h"

#include "net/SecureSocket.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkException.h"
#include "runtime/Log.h"

SecureListenSocket::SecureListenSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer,
                                       IArchNetwork::AddressFamily family, SecurityLevel level,
                                       TlsPaths paths)
    : TCPListenSocket(events, socketMultiplexer, family), m_securityLevel(level), m_paths(std::move(paths))
{
}

std::unique_ptr<IDataSocket> SecureListenSocket::accept()
{
  if (getSocket() == nullptr) {
    return nullptr;
  }
  std::unique_ptr<SecureSocket> socket;
  try {
    std::string peerHost;
    ArchSocket handle = acceptHandle(peerHost);
    if (handle != nullptr) {
      socket = std::make_unique<SecureSocket>(getEvents(), getSocketMultiplexer(), handle, m_securityLevel, m_paths);
      socket->setPeerHost(peerHost);
      socket->initSsl(true);
    }
  } catch (const ArchNetworkException &e) {
    brimlock::log("%z4error accepting connection: %s", e.what());
    setListeningJob();
    return nullptr;
  } catch (...) {
    setListeningJob();
    throw;
  }
  setListeningJob();
  if (socket == nullptr) {
    return nullptr;
  }
  if (!socket->loadCertificate(m_paths.certificate)) {
    return nullptr;
  }
  socket->secureAccept();
  return socket;
}
