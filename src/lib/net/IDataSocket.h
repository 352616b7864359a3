#pragma once

#include "net/ISocket.h"
#include "net/IStream.h"

#include <string>

// A connected (or connecting) socket that is also a byte stream. close and getEventTarget are one
// operation for both bases.
class IDataSocket : public ISocket, public brimlock::IStream
{
public:
  // Starts connecting; the outcome is posted as SocketConnected or SocketConnectionFailed.
  virtual void connect(const NetworkAddress &address) = 0;
  // Whether the connection has failed beyond repair (meaningful for secure sockets only).
  virtual bool isFatal() const = 0;
  // The peer's numeric address, for a socket a listener accepted; empty otherwise.
  virtual std::string getPeerHost() const = 0;

  void close() override = 0;
  void *getEventTarget() const override = 0;
};
