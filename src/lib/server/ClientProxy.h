#pragma once
// A connected client as the server sees it: the proxy turns the server's calls
// into messages on the client's stream and the client's messages into events
// addressed to the proxy. This part holds what every protocol version shares:
// the name, the stream and closing with a message.
//
// Owns the stream (the packet filter over the client's socket, which owns the
// socket): deleting the proxy closes the connection. Core thread only.
#include "server/BaseClientProxy.h"

#include <memory>

class ClientProxy : public BaseClientProxy
{
public:
  ClientProxy(const std::string &name, std::unique_ptr<brimlock::IStream> stream);
  ~ClientProxy() override;

  // Writes a message without fields ("CBYE", "EUNK", "EBSY") and flushes it
  // (bounded); the server deletes the proxy afterwards.
  void close(const char *message);

  // The proxy itself.
  void *getEventTarget() const override;
  brimlock::IStream *getStream() const override;

private:
  std::unique_ptr<brimlock::IStream> m_stream;
};
