#pragma once

#include "net/SecureUtils.h"
#include "net/SecurityLevel.h"
#include "net/TCPListenSocket.h"
#include "net/TlsPaths.h"

#include <sys/stat.h>

#include <memory>

// A listening socket whose accepted connections run the TLS server handshake (see SecureSocket).
// accept runs on the core thread; it reads the certificate of the TLS files for every connection
// and drops the connection, listening on, when that fails. The certificate and key are decoded
// again only when the file has changed since it was last read: decoding them is most of the work
// of an accept, which a flood of connections would otherwise turn into the server's bottleneck.
class SecureListenSocket : public TCPListenSocket
{
public:
  SecureListenSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer,
                     IArchNetwork::AddressFamily family, SecurityLevel level, TlsPaths paths);
  ~SecureListenSocket() override;

  // A SecureSocket whose handshake has started; ClientAccepted or ClientAcceptFailed follows on it.
  std::unique_ptr<IDataSocket> accept() override;

private:
  // The certificate and key as last read, and what the file was then.
  struct Credentials
  {
    struct stat file = {};
    // The file had not been written for a while when it was read: a change since would show in
    // its times, which a write in the same tick of the file system's clock may not change.
    bool settled = false;
    brimlock::PemCredentials pem;
  };

  // The certificate and key of the file as it is now, read again when it changed; null when the
  // file cannot be read or holds either not.
  const Credentials *currentCredentials();

  SecurityLevel m_securityLevel;
  TlsPaths m_paths;
  Credentials m_credentials;
};
