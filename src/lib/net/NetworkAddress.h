#pragma once

#include "runtime/IArchNetwork.h"

#include <cstddef>
#include <string>

// An endpoint: a host (a name or a literal IPv4 or IPv6 address; empty means any local address) and a
// TCP port. Construction from text only parses it; resolve() turns the host into a socket address,
// which may block in the system resolver. Used by one thread at a time.
//
// Text grammar: "host", "host:port", ":port", a bare IPv6 literal ("::1", kept whole with the default
// port) or an IPv6 literal with a port in brackets ("[::1]:24800"). Ports outside 0 to 65535 are
// refused, as are link-local IPv6 addresses (fe80::/10) without a scope ("%en0").
// All failures are SocketAddressException.
class NetworkAddress
{
public:
  // The IPv4 wildcard address with this port; resolved at once.
  explicit NetworkAddress(int port);
  NetworkAddress(const std::string &text, int defaultPort);
  NetworkAddress(const NetworkAddress &other);
  NetworkAddress &operator=(const NetworkAddress &other);
  ~NetworkAddress();

  // Looks the host up and keeps the usable (IPv4 or IPv6) address at position index, or the last
  // one when index is past the end. Returns the number of usable addresses found.
  size_t resolve(size_t index = 0);

  // Resolved addresses compare their socket addresses (family, address and port); unresolved ones
  // their host names and ports. A resolved and an unresolved address are never equal.
  bool operator==(const NetworkAddress &other) const;
  bool operator!=(const NetworkAddress &other) const { return !(*this == other); }

  bool isValid() const { return m_address != nullptr; }
  const ArchNetAddress &getAddress() const { return m_address; }
  int getPort() const { return m_port; }
  std::string getHostname() const { return m_hostname; }

private:
  void parse(const std::string &text);
  void checkPort() const;
  void release();

  ArchNetAddress m_address = nullptr;
  std::string m_hostname;
  int m_port = 0;
};
