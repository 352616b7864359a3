#include "client/ServerProxy1_7.h"

#include "protocol/PeerText.h"
#include "protocol/ProtocolTypes.h"
#include "runtime/Log.h"

#include <cstring>
#include <string>

ServerProxy1_7::ServerProxy1_7(Client *client, brimlock::IStream *stream, IEventQueue *events)
    : ServerProxy(client, stream, events)
{
}

ServerProxy::ParseResult ServerProxy1_7::parseMessage(const uint8_t *code)
{
  if (std::memcmp(code, kMsgDSecureInputNotification, 4) == 0) {
    return secureInputNotification();
  }
  return ServerProxy::parseMessage(code);
}

ServerProxy::ParseResult ServerProxy1_7::secureInputNotification()
{
  std::string app;
  if (!readFields(kMsgDSecureInputNotification + 4, &app)) {
    return ParseResult::Malformed;
  }
  brimlock::log("%z3application \"%s\" is blocking the keyboard", brimlock::printablePeerText(app).c_str());
  return ParseResult::Okay;
}
