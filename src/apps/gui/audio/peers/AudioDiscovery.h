#pragma once

// Finds the computers on the local network that accept audio connections, and advertises this one
// while it accepts them, by multicast DNS on UDP port 5353 (service type
// "_tolvane-audio._tcp.local."; the SRV record carries the control channel's port). One
// non-blocking socket per usable private or link-local address of an up Ethernet or Wi-Fi
// interface, at most 8; a 100 ms tick reads, queries every 5 s and announces every 20 s.
//
// What it finds is a hint only: it never connects, and trust is decided by certificate
// fingerprint on the control channel. Each hint is a map: "name" (the peer's instance label as
// plain text), "host" (the sender's address; a link-local IPv6 one carries "%" and the index of
// the interface it arrived on), "port" (the SRV port) and "untrusted" (always true). At most 64
// peers; a hint lives until its sender's goodbye, or min(TTL, 30 s) after its last record.
//
// Lives on the thread that owns it (the GUI main thread); nothing blocks and nothing is logged.

#include "gui/audio/peers/IAudioDiscovery.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class QHostAddress;

namespace brimlock::audio {

class AudioDiscovery : public IAudioDiscovery
{
  Q_OBJECT

public:
  // Milliseconds of a monotonic clock.
  using Clock = std::function<std::int64_t()>;

  // Stopped: no socket is open. The instance label (from the host name and a random suffix) is
  // fixed for the object's life.
  explicit AudioDiscovery(QObject *parent = nullptr);
  // The same, reading time from `clock` (tests step it).
  AudioDiscovery(Clock clock, QObject *parent);
  // As stop(), without emitting changed().
  ~AudioDiscovery() override;

  // Stops, then opens the sockets and runs one tick at once (the first query, and with a non-zero
  // port the first announcement) before ticking every 100 ms. Port 0 browses only: it never
  // announces, answers or says goodbye.
  void start(std::uint16_t port) override;
  // Says goodbye on every socket (unless the port is 0), closes them and empties the peer table;
  // emits changed() every time.
  void stop() override;

  // Always true: discovery needs nothing the computer may lack.
  bool available() const override;
  // The hints, ordered by their key (the sender's address, ":" and the port).
  QVariantList stateHints() const override;

  // The own instance label and instance name ("<label>._tolvane-audio._tcp.local.").
  QString instanceLabel() const;
  QString instanceName() const;
  // How many sockets the last start opened.
  int socketCount() const;

  // The instance label for a host name: lower case, every character outside a-z, 0-9 and "-"
  // replaced by "-", the first 32 kept ("tolvane" when nothing is left), then "-" and the first 8
  // of `randomHex`.
  static QString instanceLabelFor(const QString &hostName, const QString &randomHex);
  // Whether a datagram from `sender` counts on a socket opened for `interfaceAddress`: the sender
  // is a private or link-local IPv4 address, or a link-local or unique-local IPv6 one, inside the
  // interface address's subnet.
  static bool acceptsSender(const QHostAddress &sender, const QHostAddress &interfaceAddress,
                            int prefixLength);

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace brimlock::audio
