#pragma once

#include "net/IListenSocket.h"
#include "runtime/IArchNetwork.h"
#include "runtime/Mutex.h"

#include <string>

class IEventQueue;
class ISocketMultiplexerJob;
class SocketMultiplexer;

// A listening TCP socket.
//
// After bind, the multiplexer's thread watches it; when a connection waits it
// posts ListenSocketConnecting to getEventTarget() (the listening socket
// itself) and stops watching until the owner calls accept on the core thread,
// which takes the connection and watches again. accept always resumes watching,
// also when taking the connection fails, so no peer can stop the listener. When
// the platform reports an error on the listening socket, it posts
// SocketDisconnected to the listening socket and stops watching; the owner then
// closes it (never the multiplexer's thread).
class TCPListenSocket : public IListenSocket
{
public:
  // Throws SocketCreateException.
  TCPListenSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer,
                  IArchNetwork::AddressFamily family);
  ~TCPListenSocket() override;

  // Binds, listens and starts watching. Throws SocketAddressInUseException or
  // SocketBindException.
  void bind(const NetworkAddress &address) override;
  // Throws IOClosedException when already closed, SocketIOCloseException when
  // the platform reports an error (the socket is closed all the same).
  void close() override;
  void *getEventTarget() const override;
  std::unique_ptr<IDataSocket> accept() override;

protected:
  // Watches the listening socket for the next connection; with the first job of the connection
  // just accepted, when given, in the same hand-off to the multiplexer.
  void setListeningJob(ISocket *accepted = nullptr, ISocketMultiplexerJob *acceptedJob = nullptr);
  // Takes the next waiting connection (null when none waits) and the peer's
  // numeric address. Throws ArchNetworkException.
  ArchSocket acceptHandle(std::string &peerHost);
  ArchSocket getSocket() const { return m_socket; }
  IEventQueue *getEvents() const { return m_events; }
  SocketMultiplexer *getSocketMultiplexer() const { return m_socketMultiplexer; }

private:
  ISocketMultiplexerJob *serviceListening(ISocketMultiplexerJob *job, bool read, bool write, bool error);

  ArchSocket m_socket = nullptr;
  IEventQueue *m_events;
  SocketMultiplexer *m_socketMultiplexer;
  Mutex m_mutex;
};
