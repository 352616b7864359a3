#pragma once

// What can go wrong when the audio control channel is asked to listen or to connect, or later with
// a connection it made, and the code the page is given for it.

#include <QString>

namespace brimlock::audio {

enum class ControlError {
  None,
  // The certificate file cannot be opened or holds no PEM certificate or no usable private key.
  CertificateUnavailable,
  // Listening on the channel's port failed.
  ListenFailed,
  // No literal address, port 0, not a permitted peer, no local Ethernet or Wi-Fi address shares a
  // subnet with it, or binding to that local address failed.
  InvalidAddress,
  // Every connection the channel may hold exists.
  PeerLimit,
  // The other computer closed a connection this end made before it took it: it turned the request
  // away, its person rejected it or let it wait out, or it stopped taking connections.
  NotTakingRequests
};

// The code as the page names it: empty for success.
inline QString controlErrorCode(ControlError error)
{
  switch (error) {
  case ControlError::None:
    return {};
  case ControlError::CertificateUnavailable:
    return QStringLiteral("certificateUnavailable");
  case ControlError::ListenFailed:
    return QStringLiteral("listenFailed");
  case ControlError::InvalidAddress:
    return QStringLiteral("invalidAddress");
  case ControlError::PeerLimit:
    return QStringLiteral("peerLimit");
  case ControlError::NotTakingRequests:
    return QStringLiteral("notTakingRequests");
  }
  return {};
}

} // namespace brimlock::audio
