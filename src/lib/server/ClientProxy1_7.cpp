#include "server/ClientProxy1_7.h"

#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/Log.h"

ClientProxy1_7::ClientProxy1_7(const std::string &name, std::unique_ptr<brimlock::IStream> stream,
                               IProtocolServer *server, IEventQueue *events)
    : ClientProxy1_6(name, std::move(stream), server, events)
{
}

void ClientProxy1_7::secureInputNotification(const std::string &app) const
{
  brimlock::log("%z5send secure input notification to \"%s\" %s", getName().c_str(), app.c_str());
  ProtocolUtil::writef(getStream(), kMsgDSecureInputNotification, &app);
}
