#pragma once

#include <QString>

// Where one TLS end finds its certificate and the fingerprints it trusts. The application fills
// it from its settings; the sockets only read the files.
struct TlsPaths
{
  // This end's certificate and private key, in one PEM file.
  QString certificate;
  // The trust file a client checks the server's fingerprint against.
  QString trustedServers;
  // The trust file a server checks a client's fingerprint against (at SecurityLevel::PeerAuth).
  QString trustedClients;
};
