#include "net/SecureListenSocket.h"

#include "net/SecureSocket.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkException.h"
#include "runtime/Log.h"
#include "settings/Settings.h"

SecureListenSocket::SecureListenSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer,
                                       IArchNetwork::AddressFamily family, SecurityLevel level)
    : TCPListenSocket(events, socketMultiplexer, family), m_securityLevel(level)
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
      socket = std::make_unique<SecureSocket>(getEvents(), getSocketMultiplexer(), handle, m_securityLevel);
      socket->setPeerHost(peerHost);
      socket->initSsl(true);
    }
  } catch (const ArchNetworkException &e) {
    Log::getInstance()->print(nullptr, 0, "%z4error accepting connection: %s", e.what());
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
  if (!socket->loadCertificate(Settings::value(Settings::Security::Certificate).toString())) {
    return nullptr;
  }
  socket->secureAccept();
  return socket;
}
