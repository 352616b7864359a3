#pragma once
// Protocol 1.4: nothing new on the wire; the proxy keeps the server, which
// later versions ask for the clipboard limit and the keyboard languages.
#include "server/ClientProxy1_3.h"

class IProtocolServer;

class ClientProxy1_4 : public ClientProxy1_3
{
public:
  ClientProxy1_4(const std::string &name, std::unique_ptr<brimlock::IStream> stream, IProtocolServer *server,
                 IEventQueue *events);

protected:
  IProtocolServer *getServer() const { return m_server; }

private:
  IProtocolServer *m_server;
};
