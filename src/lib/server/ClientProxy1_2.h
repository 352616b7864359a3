#pragma once
// Protocol 1.2: relative mouse motion ("DMRM").
#include "server/ClientProxy1_1.h"

class ClientProxy1_2 : public ClientProxy1_1
{
public:
  ClientProxy1_2(const std::string &name, std::unique_ptr<brimlock::IStream> stream, IEventQueue *events);

  void mouseRelativeMove(int32_t dx, int32_t dy) override;
};
