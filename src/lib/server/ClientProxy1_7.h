#pragma once
// Protocol 1.7: the secure-input notice ("SECN").
#include "server/ClientProxy1_6.h"

class ClientProxy1_7 : public ClientProxy1_6
{
public:
  ClientProxy1_7(const std::string &name, std::unique_ptr<brimlock::IStream> stream, IProtocolServer *server,
                 IEventQueue *events);

  void secureInputNotification(const std::string &app) const override;
};
