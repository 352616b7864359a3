#include "server/ClientProxy1_8.h"

#include "protocol/KeyboardLayoutManager.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/Log.h"
#include "server/IProtocolServer.h"

ClientProxy1_8::ClientProxy1_8(const std::string &name, std::unique_ptr<brimlock::IStream> stream,
                               IProtocolServer *server, IEventQueue *events)
    : ClientProxy1_7(name, std::move(stream), server, events)
{
  const brimlock::KeyboardLayoutManager layouts(server->getKeyboardLayoutList());
  const std::string languages = layouts.getSerializedLocalLayouts();
  if (languages.empty()) {
    brimlock::log("%z1failed to read server languages");
    return;
  }
  brimlock::log("%z5send server languages to the client: %s", languages.c_str());
  ProtocolUtil::writef(getStream(), kMsgDLanguageSynchronisation, &languages);
}

void ClientProxy1_8::keyDown(KeyID key, KeyModifierMask mask, KeyButton button, const std::string &lang)
{
  if (!isKeySendable(key)) {
    return;
  }
  brimlock::log("%z5send key down to \"%s\" id=%d, mask=0x%04x, button=0x%04x, layout=%s", getName().c_str(),
                key, mask, button, lang.c_str());
  ProtocolUtil::writef(getStream(), kMsgDKeyDown, key, mask, button, &lang);
}

void ClientProxy1_8::keyRepeat(KeyID key, KeyModifierMask mask, int32_t count, KeyButton button,
                               const std::string &lang)
{
  if (!isKeySendable(key)) {
    return;
  }
  brimlock::log("%z5send key repeat to \"%s\" id=%d, mask=0x%04x, count=%d, button=0x%04x, layout=%s",
                getName().c_str(), key, mask, count, button, lang.c_str());
  ProtocolUtil::writef(getStream(), kMsgDKeyRepeat, key, mask, count, button, &lang);
}
