#pragma once
// Protocol 1.8: right after "QINF" the proxy announces the server's keyboard
// languages ("LSYN"), and key presses and repeats carry the language in use
// on the server ("DKDL", "DKRP"); a key release does not.
#include "server/ClientProxy1_7.h"

class ClientProxy1_8 : public ClientProxy1_7
{
public:
  ClientProxy1_8(const std::string &name, std::unique_ptr<brimlock::IStream> stream, IProtocolServer *server,
                 IEventQueue *events);

  void keyDown(KeyID key, KeyModifierMask mask, KeyButton button, const std::string &lang) override;
  void keyRepeat(KeyID key, KeyModifierMask mask, int32_t count, KeyButton button,
                 const std::string &lang) override;
};
