#pragma once

#include <openssl/types.h>

#include <string>

// Writes what the TLS library and a TLS connection look like into the core's log, and
// tells the GUI the negotiated protocol ("secureSocket"). No state; any thread. The TLS
// library's error queue is per thread, so logError reports the calling thread's errors.
class SslLogger
{
public:
  // The library's version at DEBUG, its build facts at VERBOSE.
  static void logSecureLibInfo();

  // The local and the peer's cipher lists, at VERBOSE only. ssl may be null.
  static void logSecureCipherInfo(const SSL *ssl);

  // The connection's cipher and its negotiated protocol version, which also goes to the
  // GUI as "secureSocket". ssl may be null.
  static void logSecureConnectInfo(const SSL *ssl);

  // Logs the text (when not empty) and the oldest queued TLS library error, if any.
  static void logError(const std::string &text = {});

  // The log line for a TLS error code (SSL_get_error), with the attempt for the "want" codes.
  static void logErrorByCode(int code, int attempt);
};
