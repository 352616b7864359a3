#include "server/ClientProxy1_2.h"

#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/Log.h"

ClientProxy1_2::ClientProxy1_2(const std::string &name, std::unique_ptr<brimlock::IStream> stream,
                               IEventQueue *events)
    : ClientProxy1_1(name, std::move(stream), events)
{
}

void ClientProxy1_2::mouseRelativeMove(int32_t dx, int32_t dy)
{
  brimlock::log("%z5send mouse relative move to \"%s\" %d,%d", getName().c_str(), dx, dy);
  ProtocolUtil::writef(getStream(), kMsgDMouseRelMove, dx, dy);
}
