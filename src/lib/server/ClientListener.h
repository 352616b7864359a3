#pragma once
// The server's front door: listens on the configured address, accepts plain or
// TLS connections (by the security level), runs the opening handshake of each
// through a ClientProxyUnknown and queues every proxy whose handshake finished
// until the server-mode application takes it with getNextClient.
//
// Ownership: an accepted socket belongs to the listener only until its
// accept is complete; then the packet filter over it owns it, and the filter
// belongs to the handshake and then to the proxy. Whoever deletes the
// handshake or the proxy thereby closes the connection.
//
// At most kMaxPendingHandshakes connections may be unfinished at once (TLS
// accept or hello exchange still running), and at most kMaxPendingPerAddress
// of them from one peer address, so a flood of connections cannot exhaust
// the server. Nor can it lock others out, or push out a client that is
// shaking hands: a connection makes progress when it arrives, when its TLS
// accept completes and when it answers the hello, and a real client does so
// once per round trip, while a peer that wants to hold a slot has to stall.
// A new connection over a limit therefore closes the unfinished connection
// (of its own address when that address holds too many) that has gone the
// longest without progress, and only one that has gone at least kStallGrace
// without it; when there is none, the new connection is closed instead.
// Bytes that do not complete a step count for nothing, so sending a message
// slowly buys no time, and neither does the address (brimlock::admission,
// which the GUI's audio channel follows too).
//
// The slots outlast any flood of stalling peers that arrive at fewer than
// kMaxPendingHandshakes / kStallGrace connections a second. A connection has
// kReplyTimeout seconds to finish its TLS accept and to answer the hello, and
// kHandshakeTimeout for the whole handshake.
//
// Events: ClientAccepted addressed to the listener, once per proxy queued.
// Core thread only; takes no lock.
#include "net/NetworkAddress.h"
#include "net/SecurityLevel.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

class ClientProxy;
class ClientProxyUnknown;
class EventQueueTimer;
class IDataSocket;
class IEventQueue;
class IListenSocket;
class IProtocolServer;
class ISocketFactory;

class ClientListener
{
public:
  // The time a new connection has for its whole handshake, from its accept.
  static constexpr double kHandshakeTimeout = 30.0;
  // The time it has for its TLS accept, and again for its hello reply.
  static constexpr double kReplyTimeout = 10.0;
  // How long an unfinished connection is safe from newcomers after each step it made.
  static constexpr double kStallGrace = 1.0;
  static constexpr std::size_t kMaxPendingHandshakes = 512;
  static constexpr std::size_t kMaxPendingPerAddress = 4;

  // Starts listening; a socket exception (address in use, ...) propagates
  // after the listen socket and the factory were released.
  ClientListener(const NetworkAddress &address, std::unique_ptr<ISocketFactory> factory, IEventQueue *events,
                 SecurityLevel securityLevel);
  ClientListener(const ClientListener &) = delete;
  ClientListener &operator=(const ClientListener &) = delete;
  // Stops listening and closes every connection it still holds.
  ~ClientListener();

  void setServer(IProtocolServer *server);
  // The oldest handshaken proxy, now owned by the caller; null when none waits.
  std::unique_ptr<ClientProxy> getNextClient();

private:
  // When a pending connection came, and from where.
  struct Arrival
  {
    std::uint64_t m_order = 0;
    double m_time = 0.0;
    std::string m_host;
  };

  // A connection in its TLS accept (m_socket) or its hello exchange (m_handshake), with the time
  // of its last step.
  struct Unfinished
  {
    const Arrival *m_arrival = nullptr;
    double m_progress = 0.0;
    IDataSocket *m_socket = nullptr;
    ClientProxyUnknown *m_handshake = nullptr;
  };

  void start();
  void stop();
  void handleClientConnecting();
  void handleClientAccepted(IDataSocket *socket);
  // Makes room for a new connection from the host when a limit is reached, closing the unfinished
  // connection (of the host's own when it holds too many) that has stalled the longest, and at
  // least kStallGrace; false when none has.
  bool makeRoomFor(const std::string &host);
  void startHandshake(std::unique_ptr<IDataSocket> socket, const Arrival &arrival);
  void handleUnknownClient(ClientProxyUnknown *unknown, bool succeeded);
  void handleClientDisconnected(ClientProxy *proxy);
  // Takes a pending socket out of the set, its handlers and timer removed.
  std::unique_ptr<IDataSocket> takeSocket(IDataSocket *socket);
  void removeUnknownClient(ClientProxyUnknown *unknown);

  std::unique_ptr<IListenSocket> m_listen;
  std::unique_ptr<ISocketFactory> m_socketFactory;
  // A connection in its hello exchange, which the listener owns.
  struct Handshake
  {
    std::unique_ptr<ClientProxyUnknown> m_unknown;
    Arrival m_arrival;
  };
  std::map<ClientProxyUnknown *, Handshake> m_newClients;
  std::deque<std::unique_ptr<ClientProxy>> m_waitingClients;
  IProtocolServer *m_server = nullptr;
  IEventQueue *m_events;
  SecurityLevel m_securityLevel;
  // An accepted socket whose accept (TLS) is not complete yet, with the timer
  // that limits how long that may take.
  struct PendingSocket
  {
    std::unique_ptr<IDataSocket> m_socket;
    EventQueueTimer *m_timer;
    Arrival m_arrival;
  };
  std::map<IDataSocket *, PendingSocket> m_clientSockets;
  NetworkAddress m_address;
  std::uint64_t m_arrivals = 0;
};
