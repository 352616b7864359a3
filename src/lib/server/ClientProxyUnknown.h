#pragma once
// One new connection between its acceptance and the choice of its proxy: sends
// the hello, reads the client's reply, makes the proxy of exactly the version
// the client names (1.0 to 1.8) and waits for the proxy to report the
// client's screen information. The whole handshake must end within the
// timeout counted from construction, and the hello reply must come within the
// reply timeout.
//
// A refused client is answered "EICV" (version outside 1.0 to 1.8) or "EBAD"
// (a reply that cannot be read, is longer than 1024 bytes, or names the
// client with something that is not a valid computer name); the answer is
// flushed (bounded) and the output shut down before the object reports
// failure.
//
// Owns the stream until the proxy takes it, then the proxy until
// orphanClientProxy hands it over; deleting the object releases whichever it
// still holds, and with it the connection.
//
// Events, addressed to the object: ClientProxyUnknownSuccess,
// ClientProxyUnknownFailure (no data). Core thread only.
#include "net/IStream.h"

#include <memory>
#include <string>

class ClientProxy;
class Event;
class EventQueueTimer;
class IEventQueue;
class IProtocolServer;

class ClientProxyUnknown
{
public:
  // Throws InvalidProtocolException (from the server's dialect word) after
  // releasing what it had set up.
  ClientProxyUnknown(std::unique_ptr<brimlock::IStream> stream, double timeout, IProtocolServer *server,
                     IEventQueue *events, double replyTimeout);
  ClientProxyUnknown(const ClientProxyUnknown &) = delete;
  ClientProxyUnknown &operator=(const ClientProxyUnknown &) = delete;
  ~ClientProxyUnknown();

  // The ready proxy, handed over to the caller; null before it is ready.
  std::unique_ptr<ClientProxy> orphanClientProxy();
  // Whether the handshake has succeeded (the proxy waits to be taken).
  bool isReady() const { return m_ready; }
  // When the handshake last made a step: its start (the hello sent), then the client's answer
  // (anything that makes a whole packet); Arch::time() seconds.
  double lastProgress() const { return m_progress; }
  // The stream while no proxy has taken it.
  brimlock::IStream *getStream() const { return m_stream.get(); }

private:
  void sendHello();
  void addStreamHandlers();
  void removeStreamHandlers();
  void removeHandlers();
  void removeTimer();
  void removeReplyTimer();
  void refuse(const char *message);
  void initProxy(const std::string &name, int major, int minor);
  void handleData();
  void handleWriteError();
  void handleDisconnect();
  void handleTimeout();
  void handleReady();
  void handleProxyDisconnected();
  void fail();

  std::unique_ptr<brimlock::IStream> m_stream;
  EventQueueTimer *m_timer = nullptr;
  EventQueueTimer *m_replyTimer = nullptr;
  std::unique_ptr<ClientProxy> m_proxy;
  bool m_ready = false;
  double m_progress;
  IProtocolServer *m_server;
  IEventQueue *m_events;
};
