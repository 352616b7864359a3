#pragma once

#include "client/ServerProxy1_7.h"
#include "protocol/KeyboardLayoutManager.h"

#include <string>

// The server proxy of protocol 1.8: keyboard languages. The server announces
// its languages once ("LSYN"), and those missing here are reported to the GUI
// as "missingKeyboardLayouts"; key presses and repeats carry the language in
// use on the server ("DKDL", "DKRP"), and a language not installed here is
// warned about once per change of the server's language and after each enter.
class ServerProxy1_8 : public ServerProxy1_7
{
public:
  ServerProxy1_8(Client *client, brimlock::IStream *stream, IEventQueue *events);

protected:
  ParseResult parseHandshakeMessage(const uint8_t *code) override;
  ParseResult parseMessage(const uint8_t *code) override;

private:
  ParseResult setServerLayouts();
  void setActiveServerLayout(const std::string &language);
  ParseResult keyDownWithLanguage();
  ParseResult keyRepeatWithLanguage();

  std::string m_serverLanguage;
  bool m_isUserNotifiedAboutLanguageSyncError = false;
  brimlock::KeyboardLayoutManager m_layoutManager;
};
