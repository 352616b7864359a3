#include "server/ClientProxy1_1.h"

#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/Log.h"

ClientProxy1_1::ClientProxy1_1(const std::string &name, std::unique_ptr<brimlock::IStream> stream,
                               IEventQueue *events)
    : ClientProxy1_0(name, std::move(stream), events)
{
}

void ClientProxy1_1::keyDown(KeyID key, KeyModifierMask mask, KeyButton button, const std::string &)
{
  if (!isKeySendable(key)) {
    return;
  }
  brimlock::log("%z5send key down to \"%s\" id=%d, mask=0x%04x, button=0x%04x", getName().c_str(), key, mask,
                button);
  ProtocolUtil::writef(getStream(), kMsgDKeyDown1_1, key, mask, button);
}

void ClientProxy1_1::keyRepeat(KeyID key, KeyModifierMask mask, int32_t count, KeyButton button,
                               const std::string &)
{
  if (!isKeySendable(key)) {
    return;
  }
  brimlock::log("%z5send key repeat to \"%s\" id=%d, mask=0x%04x, count=%d, button=0x%04x", getName().c_str(),
                key, mask, count, button);
  ProtocolUtil::writef(getStream(), kMsgDKeyRepeat1_1, key, mask, count, button);
}

void ClientProxy1_1::keyUp(KeyID key, KeyModifierMask mask, KeyButton button)
{
  if (!isKeySendable(key)) {
    return;
  }
  brimlock::log("%z5send key up to \"%s\" id=%d, mask=0x%04x, button=0x%04x", getName().c_str(), key, mask,
                button);
  ProtocolUtil::writef(getStream(), kMsgDKeyUp, key, mask, button);
}
