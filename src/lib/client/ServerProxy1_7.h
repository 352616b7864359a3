#pragma once

#include "client/ServerProxy.h"

// The server proxy of protocol 1.7: adds the server's notice that an
// application there holds secure keyboard input ("SECN").
class ServerProxy1_7 : public ServerProxy
{
public:
  ServerProxy1_7(Client *client, brimlock::IStream *stream, IEventQueue *events);

protected:
  ParseResult parseMessage(const uint8_t *code) override;

private:
  ParseResult secureInputNotification();
};
