#pragma once

#include "net/SecurityLevel.h"
#include "net/TCPListenSocket.h"
#include "net/TlsPaths.h"

// A listening socket whose accepted connections run the TLS server handshake (see SecureSocket).
// accept runs on the core thread; it loads the certificate of the TLS files for every connection
// and drops the connection, listening on, when that fails.
class SecureListenSocket : public TCPListenSocket
{
public:
  SecureListenSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer,
                     IArchNetwork::AddressFamily family, SecurityLevel level, TlsPaths paths);

  // A SecureSocket whose handshake has started; ClientAccepted or ClientAcceptFailed follows on it.
  std::unique_ptr<IDataSocket> accept() override;

private:
  SecurityLevel m_securityLevel;
  TlsPaths m_paths;
};
