#include "server/ClientListener.h"

#include "net/IDataSocket.h"
#include "net/IListenSocket.h"
#include "net/ISocketFactory.h"
#include "net/StallAdmission.h"
#include "protocol/PacketStreamFilter.h"
#include "runtime/Arch.h"
#include "runtime/IEventQueue.h"
#include "runtime/Log.h"
#include "server/ClientProxy.h"
#include "server/ClientProxyUnknown.h"

#include <algorithm>
#include <vector>

using brimlock::EventTypes;

ClientListener::ClientListener(const NetworkAddress &address, std::unique_ptr<ISocketFactory> factory,
                               IEventQueue *events, SecurityLevel securityLevel)
    : m_socketFactory(std::move(factory)), m_events(events), m_securityLevel(securityLevel),
      m_address(address)
{
  try {
    start();
  } catch (...) {
    if (m_listen) {
      m_events->removeHandler(EventTypes::ListenSocketConnecting, m_listen->getEventTarget());
    }
    m_listen.reset();
    m_socketFactory.reset();
    throw;
  }
  brimlock::log("%z5listening for clients");
}

ClientListener::~ClientListener()
{
  stop();
  m_events->removeHandlers(this);
}

void ClientListener::setServer(IProtocolServer *server)
{
  m_server = server;
}

std::unique_ptr<ClientProxy> ClientListener::getNextClient()
{
  if (m_waitingClients.empty()) {
    return nullptr;
  }
  std::unique_ptr<ClientProxy> proxy = std::move(m_waitingClients.front());
  m_waitingClients.pop_front();
  m_events->removeHandler(EventTypes::ClientProxyDisconnected, proxy->getEventTarget());
  return proxy;
}

void ClientListener::start()
{
  m_listen = m_socketFactory->createListen(Arch::getInstance()->getAddrFamily(m_address.getAddress()),
                                           m_securityLevel);
  m_events->addHandler(EventTypes::ListenSocketConnecting, m_listen->getEventTarget(),
                       [this](const Event &) { handleClientConnecting(); });
  brimlock::log("%z5binding listen socket");
  m_listen->bind(m_address);
}

void ClientListener::stop()
{
  brimlock::log("%z5stop listening for clients");
  // Each connection is closed (its object deleted) once its handlers are gone.
  for (const auto &[unknown, handshake] : m_newClients) {
    m_events->removeHandler(EventTypes::ClientProxyUnknownSuccess, unknown);
    m_events->removeHandler(EventTypes::ClientProxyUnknownFailure, unknown);
  }
  m_newClients.clear();
  while (!m_waitingClients.empty()) {
    const std::unique_ptr<ClientProxy> proxy = std::move(m_waitingClients.front());
    m_waitingClients.pop_front();
    m_events->removeHandler(EventTypes::ClientProxyDisconnected, proxy->getEventTarget());
  }
  if (m_listen) {
    m_events->removeHandler(EventTypes::ListenSocketConnecting, m_listen->getEventTarget());
    m_listen.reset();
  }
  while (!m_clientSockets.empty()) {
    takeSocket(m_clientSockets.begin()->first);
  }
  m_socketFactory.reset();
}

void ClientListener::handleClientConnecting()
{
  std::unique_ptr<IDataSocket> socket = m_listen->accept();
  if (!socket) {
    return;
  }
  const Arrival arrival{++m_arrivals, Arch::time(), socket->getPeerHost()};
  if (!makeRoomFor(arrival.m_host)) {
    brimlock::log("%z2too many connections in their handshake, none stalled, closing a new one from %s",
                  arrival.m_host.c_str());
    return;
  }
  if (m_securityLevel == SecurityLevel::PlainText) {
    // The packet filter takes the socket's events before any of them is
    // dispatched: an end of stream the peer sent at once is not lost.
    startHandshake(std::move(socket), arrival);
    return;
  }
  IDataSocket *raw = socket.get();
  void *target = raw->getEventTarget();
  // The TLS accept counts against the same limits as the hello exchange.
  EventQueueTimer *timer = m_events->newOneShotTimer(kReplyTimeout, nullptr);
  m_clientSockets.emplace(raw, PendingSocket{std::move(socket), timer, arrival});
  m_events->addHandler(EventTypes::ClientAccepted, target,
                       [this, raw](const Event &) { handleClientAccepted(raw); });
  m_events->addHandler(EventTypes::ClientAcceptFailed, target, [this, raw](const Event &) {
    brimlock::log("%z4disconnected client before accept");
    takeSocket(raw);
  });
  m_events->addHandler(EventTypes::Timer, timer, [this, raw](const Event &) {
    brimlock::log("%z3new client is unresponsive");
    takeSocket(raw);
  });
}

bool ClientListener::makeRoomFor(const std::string &host)
{
  // Every unfinished connection, in either stage, with the time of its last step: its arrival
  // while in its TLS accept, then the end of that accept (the start of the hello exchange), then
  // its answer to the hello.
  std::vector<Unfinished> unfinished;
  unfinished.reserve(m_clientSockets.size() + m_newClients.size());
  for (const auto &[socket, pending] : m_clientSockets) {
    unfinished.push_back({&pending.m_arrival, pending.m_arrival.m_time, socket, nullptr});
  }
  for (const auto &[unknown, handshake] : m_newClients) {
    if (!unknown->isReady()) {
      unfinished.push_back({&handshake.m_arrival, unknown->lastProgress(), nullptr, unknown});
    }
  }
  std::vector<brimlock::admission::Unfinished> steps;
  steps.reserve(unfinished.size());
  for (const Unfinished &connection : unfinished) {
    steps.push_back(
        {connection.m_progress, connection.m_arrival->m_order, connection.m_arrival->m_host == host});
  }
  const brimlock::admission::Room room = brimlock::admission::roomForNewcomer(
      steps, {kMaxPendingHandshakes, kMaxPendingPerAddress, kStallGrace}, Arch::time());
  if (room.fits) {
    return true;
  }
  if (!room.giveWay) {
    return false;
  }
  const Unfinished &victim = unfinished[*room.giveWay];
  if (room.addressFull) {
    brimlock::log("%z2too many connections in their handshake from %s, closing its longest stalled",
                  host.c_str());
  } else {
    brimlock::log("%z2too many connections in their handshake, closing the longest stalled from %s",
                  victim.m_arrival->m_host.c_str());
  }
  if (victim.m_handshake != nullptr) {
    removeUnknownClient(victim.m_handshake);
  } else {
    takeSocket(victim.m_socket);
  }
  return true;
}

void ClientListener::handleClientAccepted(IDataSocket *socket)
{
  const auto found = m_clientSockets.find(socket);
  if (found == m_clientSockets.end()) {
    return;
  }
  const Arrival arrival = found->second.m_arrival;
  startHandshake(takeSocket(socket), arrival);
}

void ClientListener::startHandshake(std::unique_ptr<IDataSocket> socket, const Arrival &arrival)
{
  brimlock::log("%z3accepted client connection");
  // The filter owns the socket from here on: whoever ends the handshake or
  // the proxy closes the connection with it.
  auto stream = std::make_unique<PacketStreamFilter>(m_events, socket.release(), true);
  auto owned = std::make_unique<ClientProxyUnknown>(std::move(stream), kHandshakeTimeout, m_server, m_events,
                                                    kReplyTimeout);
  ClientProxyUnknown *unknown = owned.get();
  m_newClients.emplace(unknown, Handshake{std::move(owned), arrival});
  m_events->addHandler(EventTypes::ClientProxyUnknownSuccess, unknown,
                       [this, unknown](const Event &) { handleUnknownClient(unknown, true); });
  m_events->addHandler(EventTypes::ClientProxyUnknownFailure, unknown,
                       [this, unknown](const Event &) { handleUnknownClient(unknown, false); });
}

void ClientListener::handleUnknownClient(ClientProxyUnknown *unknown, bool succeeded)
{
  if (succeeded) {
    if (std::unique_ptr<ClientProxy> owned = unknown->orphanClientProxy()) {
      ClientProxy *proxy = owned.get();
      m_waitingClients.push_back(std::move(owned));
      m_events->addEvent(Event(EventTypes::ClientAccepted, this));
      m_events->addHandler(EventTypes::ClientProxyDisconnected, proxy->getEventTarget(),
                           [this, proxy](const Event &) { handleClientDisconnected(proxy); });
    }
  }
  removeUnknownClient(unknown);
}

void ClientListener::removeUnknownClient(ClientProxyUnknown *unknown)
{
  m_events->removeHandler(EventTypes::ClientProxyUnknownSuccess, unknown);
  m_events->removeHandler(EventTypes::ClientProxyUnknownFailure, unknown);
  // Taken out of the map first, then deleted with the node.
  const auto node = m_newClients.extract(unknown);
}

void ClientListener::handleClientDisconnected(ClientProxy *proxy)
{
  const auto found =
      std::find_if(m_waitingClients.begin(), m_waitingClients.end(),
                   [proxy](const std::unique_ptr<ClientProxy> &waiting) { return waiting.get() == proxy; });
  if (found == m_waitingClients.end()) {
    return;
  }
  const std::unique_ptr<ClientProxy> disconnected = std::move(*found);
  m_waitingClients.erase(found);
  m_events->removeHandler(EventTypes::ClientProxyDisconnected, proxy->getEventTarget());
}

std::unique_ptr<IDataSocket> ClientListener::takeSocket(IDataSocket *socket)
{
  const auto found = m_clientSockets.find(socket);
  if (found == m_clientSockets.end()) {
    return nullptr;
  }
  PendingSocket pending = std::move(found->second);
  m_clientSockets.erase(found);
  m_events->removeHandler(EventTypes::ClientAccepted, socket->getEventTarget());
  m_events->removeHandler(EventTypes::ClientAcceptFailed, socket->getEventTarget());
  m_events->removeHandler(EventTypes::Timer, pending.m_timer);
  m_events->deleteTimer(pending.m_timer);
  return std::move(pending.m_socket);
}
