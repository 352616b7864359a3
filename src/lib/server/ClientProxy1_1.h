#pragma once
// Protocol 1.1: key messages carry the physical key.
#include "server/ClientProxy1_0.h"

class ClientProxy1_1 : public ClientProxy1_0
{
public:
  ClientProxy1_1(const std::string &name, std::unique_ptr<brimlock::IStream> stream, IEventQueue *events);

  void keyDown(KeyID key, KeyModifierMask mask, KeyButton button, const std::string &lang) override;
  void keyRepeat(KeyID key, KeyModifierMask mask, int32_t count, KeyButton button,
                 const std::string &lang) override;
  void keyUp(KeyID key, KeyModifierMask mask, KeyButton button) override;
};
