#pragma once
// Protocol 1.5: file-transfer ("DFTR") and drag ("DDRG") messages are read and
// dropped; the drag and file hooks do nothing.
#include "server/ClientProxy1_4.h"

class ClientProxy1_5 : public ClientProxy1_4
{
public:
  ClientProxy1_5(const std::string &name, std::unique_ptr<brimlock::IStream> stream, IProtocolServer *server,
                 IEventQueue *events);

  void sendDragInfo(uint32_t fileCount, const char *info, std::size_t size) override;
  void fileChunkSending(uint8_t mark, char *data, std::size_t size) override;

protected:
  bool parseMessage(const uint8_t *code) override;
};
