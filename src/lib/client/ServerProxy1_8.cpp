#include "client/ServerProxy1_8.h"

#include "client/Client.h"
#include "net/IpcSend.h"
#include "protocol/PeerText.h"
#include "protocol/ProtocolTypes.h"
#include "runtime/Log.h"

#include <cstring>

using brimlock::log;

ServerProxy1_8::ServerProxy1_8(Client *client, brimlock::IStream *stream, IEventQueue *events)
    : ServerProxy1_7(client, stream, events), m_layoutManager(client->localLayouts())
{
}

ServerProxy::ParseResult ServerProxy1_8::parseHandshakeMessage(const uint8_t *code)
{
  if (std::memcmp(code, kMsgDLanguageSynchronisation, 4) == 0) {
    return setServerLayouts();
  }
  return ServerProxy1_7::parseHandshakeMessage(code);
}

ServerProxy::ParseResult ServerProxy1_8::parseMessage(const uint8_t *code)
{
  if (std::memcmp(code, kMsgDKeyDown, 4) == 0) {
    return keyDownWithLanguage();
  }
  if (std::memcmp(code, kMsgDKeyRepeat, 4) == 0) {
    return keyRepeatWithLanguage();
  }
  if (std::memcmp(code, kMsgCEnter, 4) == 0) {
    m_serverLanguage.clear();
    m_isUserNotifiedAboutLanguageSyncError = false;
  }
  return ServerProxy1_7::parseMessage(code);
}

ServerProxy::ParseResult ServerProxy1_8::setServerLayouts()
{
  std::string layouts;
  if (!readFields(kMsgDLanguageSynchronisation + 4, &layouts)) {
    return ParseResult::Malformed;
  }
  m_layoutManager.setRemoteLayouts(layouts);
  if (layouts.size() % 2 != 0) {
    // Refused (and logged) by the manager: the earlier list was reported already.
    return ParseResult::Okay;
  }
  const std::string missing = m_layoutManager.getMissedLayouts();
  if (!missing.empty()) {
    const std::string printable = brimlock::printablePeerText(missing);
    log("%z2server layouts missing on this computer: %s", printable.c_str());
    ipcSendToClient(QStringLiteral("missingKeyboardLayouts"), QString::fromStdString(printable));
  }
  return ParseResult::Okay;
}

void ServerProxy1_8::setActiveServerLayout(const std::string &language)
{
  if (language.empty()) {
    log("%z5active server layout is empty");
    return;
  }
  if (language != m_serverLanguage) {
    m_isUserNotifiedAboutLanguageSyncError = false;
    m_serverLanguage = language;
  }
  if (m_layoutManager.isLayoutInstalled(m_serverLanguage)) {
    m_isUserNotifiedAboutLanguageSyncError = false;
  } else if (!m_isUserNotifiedAboutLanguageSyncError) {
    log("%z2current server layout is not installed on client");
    m_isUserNotifiedAboutLanguageSyncError = true;
  }
}

ServerProxy::ParseResult ServerProxy1_8::keyDownWithLanguage()
{
  uint16_t id = 0;
  uint16_t mask = 0;
  uint16_t button = 0;
  std::string language;
  if (!readFields(kMsgDKeyDown + 4, &id, &mask, &button, &language)) {
    return ParseResult::Malformed;
  }
  log("%z5recv key down id=0x%08x, mask=0x%04x, button=0x%04x, lang=\"%s\"", id, mask, button,
      brimlock::printablePeerText(language).c_str());
  setActiveServerLayout(language);
  keyDown(id, mask, button, language);
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy1_8::keyRepeatWithLanguage()
{
  uint16_t id = 0;
  uint16_t mask = 0;
  uint16_t count = 0;
  uint16_t button = 0;
  std::string language;
  if (!readFields(kMsgDKeyRepeat + 4, &id, &mask, &count, &button, &language)) {
    return ParseResult::Malformed;
  }
  log("%z5recv key repeat id=0x%08x, mask=0x%04x, count=%d, button=0x%04x, lang=\"%s\"", id, mask, count,
      button, brimlock::printablePeerText(language).c_str());
  keyRepeat(id, mask, count, button, language);
  return ParseResult::Okay;
}
