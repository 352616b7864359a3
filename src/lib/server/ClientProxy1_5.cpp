#include "server/ClientProxy1_5.h"

#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"

#include <cstring>

ClientProxy1_5::ClientProxy1_5(const std::string &name, std::unique_ptr<brimlock::IStream> stream,
                               IProtocolServer *server, IEventQueue *events)
    : ClientProxy1_4(name, std::move(stream), server, events)
{
}

void ClientProxy1_5::sendDragInfo(uint32_t, const char *, std::size_t) {}

void ClientProxy1_5::fileChunkSending(uint8_t, char *, std::size_t) {}

bool ClientProxy1_5::parseMessage(const uint8_t *code)
{
  if (std::memcmp(code, kMsgDFileTransfer, 4) == 0) {
    uint8_t mark;
    return ProtocolUtil::readf(getStream(), kMsgDFileTransfer + 4, &mark,
                               static_cast<std::string *>(nullptr));
  }
  if (std::memcmp(code, kMsgDDragInfo, 4) == 0) {
    uint16_t fileCount;
    return ProtocolUtil::readf(getStream(), kMsgDDragInfo + 4, &fileCount,
                               static_cast<std::string *>(nullptr));
  }
  return ClientProxy1_4::parseMessage(code);
}
