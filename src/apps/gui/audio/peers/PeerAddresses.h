#pragma once

// Which addresses the audio control channel talks to and from. A peer must be on the local
// network: a private IPv4 range, link-local or unique-local IPv6, or IPv6 on a local link; never
// loopback, null or multicast. This end's address must belong to an up Ethernet or Wi-Fi
// interface that is neither loopback nor point-to-point: virtual, tunnel and other links never
// carry the channel. An IPv4 address carried as IPv4-mapped IPv6 counts as that IPv4 address.

#include <QHostAddress>
#include <QString>

namespace brimlock::audio {

class PeerAddresses
{
public:
  // Whether a peer at this address may connect or be connected to.
  static bool isAllowedPeer(const QHostAddress &address);
  // Whether the address belongs to an up, non-loopback, non-point-to-point Ethernet or Wi-Fi
  // interface.
  static bool isLocalInterfaceAddress(const QHostAddress &address);
  // The local address to reach the peer from: the last Ethernet or Wi-Fi address, in the order
  // the system lists them, whose subnet holds the peer. Null when there is none.
  static QHostAddress localAddressFor(const QHostAddress &peer);
  // The address as shown on the page: IPv4-mapped IPv6 in dotted IPv4 form.
  static QString text(const QHostAddress &address);
};

} // namespace brimlock::audio
