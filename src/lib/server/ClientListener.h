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
// At most kMaxPendingHandshakes connections may be unauthenticated at once
// (TLS accept or hello exchange still running), and at most
// kMaxPendingPerAddress of them from one peer address, so a flood of idle
// connections cannot exhaust the server. Nor can it lock others out: a new
// connection over either limit closes the least advanced unfinished one (from
// its own address, or from the addresses holding the most): the one that has
// sent the least, and among equals the oldest, never one chosen by its
// address. A client that is shaking hands therefore outlasts any number of
// idle connections. A connection has kReplyTimeout seconds to finish its TLS
// accept and to answer the hello.
//
// Events: ClientAccepted addressed to the listener, once per proxy queued.
// Core thread only; takes no lock.
#include "net/NetworkAddress.h"
#include "net/SecurityLevel.h"

#include <compare>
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
  static constexpr std::size_t kMaxPendingHandshakes = 16;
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
    std::string m_host;
  };

  // How far an unfinished connection has come; the least advanced compares lowest: still in its
  // TLS accept before through it, then the fewer bytes (accept) or no answer to the hello yet,
  // then the older.
  struct Progress
  {
    bool m_pastAccept = false;
    std::uint64_t m_sent = 0;
    std::uint64_t m_order = 0;
    auto operator<=>(const Progress &) const = default;
  };
  // A connection in its TLS accept (m_socket) or its hello exchange (m_handshake).
  struct Unfinished
  {
    Arrival m_arrival;
    Progress m_progress;
    IDataSocket *m_socket = nullptr;
    ClientProxyUnknown *m_handshake = nullptr;
  };

  void start();
  void stop();
  void handleClientConnecting();
  void handleClientAccepted(IDataSocket *socket);
  // Makes room for a new connection from the host when a limit is reached, closing the least
  // advanced unfinished connection of the busiest hosts (or of the host's own when it holds too
  // many); false when none of those could be closed.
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
