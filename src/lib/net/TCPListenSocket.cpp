#include "net/TCPListenSocket.h"

#include "net/NetworkAddress.h"
#include "net/SocketMultiplexer.h"
#include "net/TCPSocket.h"
#include "net/TSocketMultiplexerMethodJob.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkException.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "runtime/IOException.h"
#include "runtime/Lock.h"
#include "runtime/Log.h"
#include "runtime/SocketException.h"

namespace {

QString cause(const std::exception &e)
{
  return QString::fromLocal8Bit(e.what());
}

} // namespace

TCPListenSocket::TCPListenSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer,
                                 IArchNetwork::AddressFamily family)
    : m_events(events), m_socketMultiplexer(socketMultiplexer)
{
  try {
    m_socket = Arch::getInstance()->newSocket(family, IArchNetwork::SocketType::Stream);
  } catch (const ArchNetworkException &e) {
    throw SocketCreateException(cause(e));
  }
}

TCPListenSocket::~TCPListenSocket()
{
  if (m_socket != nullptr) {
    try {
      m_socketMultiplexer->removeSocket(this);
      Arch::getInstance()->closeSocket(m_socket);
    } catch (const std::runtime_error &) {
      brimlock::log("%z2error while closing TCP socket");
    }
  }
  // No job of ours runs any more: connection notices still queued go with us.
  m_events->removeHandlers(this);
}

void TCPListenSocket::bind(const NetworkAddress &address)
{
  brimlock::log("%z4binding to address: %s:%d", address.getHostname().c_str(), address.getPort());
  Lock lock(&m_mutex);
  try {
    Arch::getInstance()->setReuseAddrOnSocket(m_socket, true);
    Arch::getInstance()->bindSocket(m_socket, address.getAddress());
    Arch::getInstance()->listenOnSocket(m_socket);
  } catch (const ArchNetworkAddressInUseException &e) {
    throw SocketAddressInUseException(cause(e));
  } catch (const ArchNetworkException &e) {
    throw SocketBindException(cause(e));
  }
  setListeningJob();
}

void TCPListenSocket::close()
{
  Lock lock(&m_mutex);
  if (m_socket == nullptr) {
    throw IOClosedException();
  }
  m_socketMultiplexer->removeSocket(this);
  // The handle is released whatever the platform reports: the descriptor is
  // gone either way.
  ArchSocket socket = m_socket;
  m_socket = nullptr;
  try {
    Arch::getInstance()->closeSocket(socket);
  } catch (const ArchNetworkException &e) {
    throw SocketIOCloseException(cause(e));
  }
}

void *TCPListenSocket::getEventTarget() const
{
  return const_cast<TCPListenSocket *>(this);
}

std::unique_ptr<IDataSocket> TCPListenSocket::accept()
{
  if (m_socket == nullptr) {
    return nullptr;
  }
  std::unique_ptr<TCPSocket> socket;
  try {
    std::string peerHost;
    ArchSocket handle = acceptHandle(peerHost);
    if (handle != nullptr) {
      socket = std::make_unique<TCPSocket>(m_events, m_socketMultiplexer, handle);
      socket->setPeerHost(peerHost);
    }
  } catch (const ArchNetworkException &e) {
    // A connection that was reset before it could be taken, or a lack of
    // descriptors: this one is lost, the next ones are not.
    brimlock::log("%z4error accepting connection: %s", e.what());
    setListeningJob();
    return nullptr;
  } catch (...) {
    setListeningJob();
    throw;
  }
  setListeningJob();
  if (socket != nullptr) {
    socket->startServicing();
  }
  return socket;
}

ArchSocket TCPListenSocket::acceptHandle(std::string &peerHost)
{
  ArchNetAddress peer = nullptr;
  ArchSocket handle = Arch::getInstance()->acceptSocket(m_socket, &peer);
  if (peer != nullptr) {
    peerHost = Arch::getInstance()->addrToString(peer);
    Arch::getInstance()->closeAddr(peer);
  }
  return handle;
}

void TCPListenSocket::setListeningJob(ISocket *accepted, ISocketMultiplexerJob *acceptedJob)
{
  ISocketMultiplexerJob *job = new TSocketMultiplexerMethodJob<TCPListenSocket>(
      this, &TCPListenSocket::serviceListening, m_socket, true, false);
  if (accepted == nullptr) {
    m_socketMultiplexer->addSocket(this, job);
  } else {
    m_socketMultiplexer->addSockets(this, job, accepted, acceptedJob);
  }
}

ISocketMultiplexerJob *TCPListenSocket::serviceListening(ISocketMultiplexerJob *job, bool read, bool,
                                                         bool error)
{
  if (error) {
    // Closing here would wait for the multiplexer's pass that runs this job:
    // the owner closes.
    brimlock::log("%z1error on listening socket, no more connections are accepted");
    m_events->addEvent(Event(brimlock::EventTypes::SocketDisconnected, getEventTarget()));
    return nullptr;
  }
  if (read) {
    m_events->addEvent(Event(brimlock::EventTypes::ListenSocketConnecting, getEventTarget()));
    return nullptr;
  }
  return job;
}
