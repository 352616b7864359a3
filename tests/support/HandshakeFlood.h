#pragma once

// Hostile handshakes against a server core, and a slow link for a real client to reach it through:
// what the end-to-end test of the server's admission and its benchmark share.
//
// AdmissionRig puts a server core (plain or TLS) in a network namespace of its own, with the
// attackers' source addresses on the namespace's loopback interface (IPv4 in 127.0.0.0/8, or IPv6),
// and a client core that reaches the server through a DelayingProxy; HandshakeFlood opens hostile
// connections of one shape at a steady rate from those addresses. Needs root and iproute2.

#include "support/CoreProcess.h"
#include "support/NetworkNamespaces.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// How a hostile connection tries to hold its handshake slot.
enum class AttackShape {
  // Connects and sends nothing.
  Idle,
  // Completes the TLS handshake, then sends nothing.
  TlsFinishedSilent,
  // Sends its first message but the last ten bytes (a TLS ClientHello over TLS, the hello answer
  // in plain text), then one byte a second.
  TrickledHello,
  // Completes the TLS handshake (over TLS), then sends the start of its hello answer and stalls.
  HelloAnswerStalled,
  // Sends its whole first message (a TLS ClientHello over TLS, the hello answer in plain text), the
  // same bytes every time as a replay would, then nothing.
  WholeHelloSilent,
};

const char *attackShapeName(AttackShape shape);

// A TCP forwarder on a loopback address that holds every chunk for a fixed time each way, as a
// link with twice that round trip would; a close on either side reaches the other side as late.
// Its thread works in the network namespace of the thread that makes it.
class DelayingProxy
{
public:
  // Listens on the loopback address of the family (AF_INET or AF_INET6) and forwards each
  // connection to the target address and port, from the source address when one is given.
  DelayingProxy(int family, std::string target, int targetPort, std::string source,
                std::chrono::milliseconds oneWay);
  ~DelayingProxy();
  DelayingProxy(const DelayingProxy &) = delete;
  DelayingProxy &operator=(const DelayingProxy &) = delete;

  // The port it listens on, 0 when it could not listen.
  int port() const { return m_port; }

private:
  struct Link;
  void run();

  int m_family;
  std::string m_target;
  int m_targetPort;
  std::string m_source;
  std::chrono::milliseconds m_delay;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Hostile connections of one shape at a steady rate to the target address and port, from the source
// addresses in turn, each kept until the server closes it (at most a few thousand at once). The
// flood's thread works in the network namespace of the thread that makes it.
class HandshakeFlood
{
public:
  HandshakeFlood(AttackShape shape, bool tls, int family, std::string target, int port,
                 std::vector<std::string> sources, double perSecond);
  ~HandshakeFlood();
  HandshakeFlood(const HandshakeFlood &) = delete;
  HandshakeFlood &operator=(const HandshakeFlood &) = delete;

  // Connections opened, and those the server has closed, so far.
  std::uint64_t opened() const { return m_opened; }
  std::uint64_t closedByServer() const { return m_closed; }

private:
  struct Connection;
  void run();

  AttackShape m_shape;
  bool m_tls;
  int m_family;
  std::string m_target;
  int m_port;
  std::vector<std::string> m_sources;
  double m_perSecond;
  std::atomic<bool> m_stop{false};
  std::atomic<std::uint64_t> m_opened{0};
  std::atomic<std::uint64_t> m_closed{0};
  std::thread m_thread;
};

// A server core in a network namespace of its own, the attackers' source addresses on its loopback
// interface, and a client core that reaches it through a delaying proxy of 50 ms each way. The
// calling thread stays in the namespace while the rig exists: the programs it starts and the
// threads it makes (floods, proxy) are in there too.
class AdmissionRig
{
public:
  static constexpr int kSources = 200;

  // The core program's path.
  AdmissionRig(const QString &program, bool tls, bool ipv6);
  ~AdmissionRig();
  AdmissionRig(const AdmissionRig &) = delete;
  AdmissionRig &operator=(const AdmissionRig &) = delete;

  // Whether the namespace, the settings and the proxy are ready; error() tells why not.
  bool ok() const { return m_error.empty(); }
  const std::string &error() const { return m_error; }

  // Starts the server core and waits until it listens.
  bool startServer();
  // A flood of the shape at the rate against the server, from the kSources addresses.
  std::unique_ptr<HandshakeFlood> flood(AttackShape shape, double perSecond) const;
  // Starts the client core and waits until it is connected (retries included); the seconds that
  // took, or a negative number when it was not connected within the limit. The client is stopped
  // again before this returns.
  double connectClient(double limitSeconds);
  // The server's resident memory in KiB, 0 when unknown.
  long serverResidentKiB() const;

  CoreProcess &server() { return m_server; }
  CoreProcess &client() { return m_client; }

private:
  bool m_tls;
  bool m_ipv6;
  int m_port = 24900;
  std::string m_error;
  NetworkNamespaces m_namespaces{1};
  std::vector<std::string> m_sources;
  std::unique_ptr<DelayingProxy> m_proxy;
  CoreProcess m_server;
  CoreProcess m_client;
};
