#pragma once

#include <cstdint>

// How a connection is protected.
enum class SecurityLevel : int32_t {
  PlainText = 0, // no TLS
  Encrypted = 1, // TLS, no peer certificate required
  PeerAuth = 2,  // TLS, the peer's certificate required and its fingerprint checked against the trusted list
};
