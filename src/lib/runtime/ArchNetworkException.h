#pragma once

#include <stdexcept>
#include <string>

// Failures of the platform socket layer. The text is the system's own text for the error (or the
// resolver's fixed text for name errors); the socket classes of the net library turn these into
// their own exceptions.
class ArchNetworkException : public std::runtime_error
{
public:
  explicit ArchNetworkException(const std::string &what) : std::runtime_error(what) {}
};

#define TOLVANE_ARCH_NETWORK_EXCEPTION(name, base)                                                           \
  class name : public base                                                                                   \
  {                                                                                                          \
  public:                                                                                                    \
    explicit name(const std::string &what) : base(what) {}                                                   \
  }

TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkAccessException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkInterruptedException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkIOException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkResourceException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkSupportException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkShutdownException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkAddressInUseException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkNoAddressException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkNoRouteException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkDisconnectedException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkNotConnectedException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkTimedOutException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkConnectionRefusedException, ArchNetworkException);

// Name resolution failures.
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkNameException, ArchNetworkException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkNameUnknownException, ArchNetworkNameException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkNameNoAddressException, ArchNetworkNameException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkNameFailureException, ArchNetworkNameException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkNameUnavailableException, ArchNetworkNameException);
TOLVANE_ARCH_NETWORK_EXCEPTION(ArchNetworkNameUnsupportedException, ArchNetworkNameException);

#undef TOLVANE_ARCH_NETWORK_EXCEPTION
