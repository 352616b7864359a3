#pragma once

#include "runtime/EventData.h"

// What kind of failure ended a socket's connect: the data object of SocketConnectionFailed, beside
// its reason text, so that the socket's owner can tell the user why without reading the text.
class ConnectFailure : public EventData
{
public:
  enum class Kind {
    Other,       // anything not below
    Refused,     // nothing listens at the address
    Unreachable, // no route to the address
    TimedOut,    // the address never answered
    Untrusted,   // the peer's certificate is not in the trusted list
    Secure,      // the secure handshake failed
    Closed,      // the peer closed or reset the connection before it was secure
  };

  explicit ConnectFailure(Kind kind) : m_kind(kind) {}

  Kind kind() const { return m_kind; }

private:
  Kind m_kind;
};
