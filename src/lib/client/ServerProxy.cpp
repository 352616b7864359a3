#include "client/ServerProxy.h"

#include "client/Client.h"
#include "net/IStream.h"
#include "protocol/Clipboard.h"
#include "protocol/OptionTypes.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "protocol/StreamChunker.h"
#include "runtime/BrimlockException.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "runtime/LatencyProbe.h"
#include "runtime/Log.h"

#include <cstring>
#include <vector>

using brimlock::EventTypes;
using namespace brimlock::server;
using brimlock::log;
using brimlock::core::ConnectionRefusal;

namespace {

// Time without "CALV" after which the server counts as dead: three periods.
constexpr double kKeepAlivesUntilDeath = 3.0;
constexpr double kKeepAliveRate = 3.0;

// Messages handled in one reading pass before other events get their turn: a
// server that sends faster than this computer can handle must not starve the
// keep-alive, the application or a quit.
constexpr int kMessagesPerPass = 1000;

// Modifier ids: 0 none, 1 Shift, 2 Control, 3 Alt, 4 Meta, 5 Super, 6 AltGr.
constexpr uint32_t kModifierIdLast = 6;

const KeyID s_translationTable[kModifierIdLast + 1][2] = {
    {0, 0},
    {kKeyShift_L, kKeyShift_R},
    {kKeyControl_L, kKeyControl_R},
    {kKeyAlt_L, kKeyAlt_R},
    {kKeyMeta_L, kKeyMeta_R},
    {kKeySuper_L, kKeySuper_R},
    {kKeyAltGr, kKeyAltGr},
};

const KeyModifierMask s_masks[kModifierIdLast + 1] = {
    0,
    KeyModifierShift,
    KeyModifierControl,
    KeyModifierAlt,
    KeyModifierMeta,
    KeyModifierSuper,
    KeyModifierAltGr,
};

// The option that remaps each modifier id, from 1 (Shift) to 6 (AltGr).
const OptionCode s_modifierOptions[kModifierIdLast] = {
    kOptionModifierMapForShift, kOptionModifierMapForControl, kOptionModifierMapForAlt,
    kOptionModifierMapForMeta,  kOptionModifierMapForSuper,   kOptionModifierMapForAltGr,
};

bool isCode(const uint8_t *code, const char *message)
{
  return std::memcmp(code, message, 4) == 0;
}

// The code as it may be printed: bytes outside printable ASCII become '?'.
std::string printableCode(const uint8_t *code)
{
  std::string text(reinterpret_cast<const char *>(code), 4);
  for (char &c : text) {
    if (c < 0x20 || c > 0x7e) {
      c = '?';
    }
  }
  return text;
}

} // namespace

ServerProxy::ServerProxy(Client *client, brimlock::IStream *stream, IEventQueue *events)
    : m_client(client), m_stream(stream), m_parser(&ServerProxy::parseHandshakeMessage), m_events(events)
{
  m_events->addHandler(EventTypes::StreamInputReady, m_stream->getEventTarget(),
                       [this](const Event &) { handleData(); });
  m_events->addHandler(EventTypes::ClipboardSending, this,
                       [this](const Event &event) { ClipboardChunk::send(m_stream, event.getDataObject()); });
  setKeepAliveRate(kKeepAliveRate);
}

ServerProxy::~ServerProxy()
{
  setKeepAliveRate(-1.0);
  m_events->removeHandler(EventTypes::StreamInputReady, m_stream->getEventTarget());
  m_events->removeHandlers(this);
}

void ServerProxy::setKeepAliveRate(double rate)
{
  m_keepAliveAlarm = rate * kKeepAlivesUntilDeath;
  installKeepAliveTimer();
}

void ServerProxy::installKeepAliveTimer()
{
  removeKeepAliveTimer();
  if (m_keepAliveAlarm > 0.0) {
    m_keepAliveAlarmTimer = m_events->newOneShotTimer(m_keepAliveAlarm, nullptr);
    m_events->addHandler(EventTypes::Timer, m_keepAliveAlarmTimer,
                         [this](const Event &) { handleKeepAliveAlarm(); });
  }
}

void ServerProxy::removeKeepAliveTimer()
{
  if (m_keepAliveAlarmTimer != nullptr) {
    m_events->removeHandler(EventTypes::Timer, m_keepAliveAlarmTimer);
    m_events->deleteTimer(m_keepAliveAlarmTimer);
    m_keepAliveAlarmTimer = nullptr;
  }
}

void ServerProxy::handleKeepAliveAlarm()
{
  log("%z3server is dead");
  requestDisconnect("server is not responding");
}

void ServerProxy::requestDisconnect(const char *message)
{
  m_events->addEvent(
      Event(EventTypes::ClientDisconnectRequested, m_stream->getEventTarget(), nullptr, Event::NoFlags,
            new Client::DisconnectRequest(Client::DisconnectRequest::Kind::Disconnect, message)));
}

void ServerProxy::requestRefuseConnection(ConnectionRefusal reason, const char *message)
{
  m_events->addEvent(Event(EventTypes::ClientDisconnectRequested, m_stream->getEventTarget(), nullptr,
                           Event::NoFlags, new Client::DisconnectRequest(reason, message)));
}

void ServerProxy::logShortMessage() const
{
  log("%z1short message from server: %s, dropped", m_code.c_str());
}

void ServerProxy::handleData()
{
  uint8_t code[4];
  for (int handled = 0;; ++handled) {
    if (handled == kMessagesPerPass) {
      // The rest waits its turn behind the events already queued.
      if (m_stream->isReady()) {
        m_events->addEvent(Event(EventTypes::StreamInputReady, m_stream->getEventTarget()));
      }
      break;
    }
    const uint32_t n = m_stream->read(code, 4);
    if (n == 0) {
      break;
    }
    if (n != 4) {
      log("%z1incomplete message from server: %d bytes", static_cast<int>(n));
      requestDisconnect("incomplete message from server");
      return;
    }
    m_code = printableCode(code);
    log("%z5msg from server: %s", m_code.c_str());

    ParseResult result = ParseResult::Okay;
    try {
      result = (this->*m_parser)(code);
    } catch (const BadClientException &e) {
      log("%z1protocol error from server: %s", e.what());
      ProtocolUtil::writef(m_stream, kMsgEBad);
      requestDisconnect("invalid message from server");
      return;
    }

    switch (result) {
    case ParseResult::Closing:
      return;
    case ParseResult::Unknown:
      // Only this message is dropped: the next one starts its own packet.
      log("%z1invalid message from server: %s", m_code.c_str());
      ProtocolUtil::readf(m_stream, "");
      break;
    case ParseResult::Okay:
    case ParseResult::Malformed:
      // Whatever the format left unread belongs to this message alone.
      ProtocolUtil::readf(m_stream, "");
      break;
    }
  }
  flushCompressedMouse();
}

ServerProxy::ParseResult ServerProxy::handleMessage(const uint8_t *code)
{
  const ParseResult result = parseMessage(code);
  if (result == ParseResult::Okay) {
    ProtocolUtil::writef(m_stream, kMsgCNoop);
  }
  return result;
}

ServerProxy::ParseResult ServerProxy::parseCommonMessage(const uint8_t *code, bool handshake, bool &handled)
{
  handled = true;
  if (isCode(code, kMsgQInfo)) {
    return queryInfo();
  }
  if (isCode(code, kMsgCInfoAck)) {
    return infoAcknowledgment();
  }
  if (isCode(code, kMsgCResetOptions)) {
    return resetOptions();
  }
  if (isCode(code, kMsgCKeepAlive)) {
    ProtocolUtil::writef(m_stream, kMsgCKeepAlive);
    installKeepAliveTimer();
    return ParseResult::Okay;
  }
  if (isCode(code, kMsgCNoop)) {
    return ParseResult::Okay;
  }
  if (isCode(code, kMsgCClose)) {
    log("%z5recv close");
    requestDisconnect(nullptr);
    return ParseResult::Closing;
  }
  if (isCode(code, kMsgEBad)) {
    return refusal(code, handshake);
  }
  handled = false;
  return ParseResult::Unknown;
}

ServerProxy::ParseResult ServerProxy::parseHandshakeMessage(const uint8_t *code)
{
  bool handled = false;
  const ParseResult result = parseCommonMessage(code, true, handled);
  if (handled) {
    return result;
  }
  if (isCode(code, kMsgDSetOptions)) {
    bool applied = false;
    if (setOptions(applied) != ParseResult::Okay || !applied) {
      // Without its options the hand-shake cannot end: the server is broken,
      // and waiting for the keep-alive to notice would only hang the client.
      log("%z1protocol error from server: %s", "bad options in the hand-shake");
      ProtocolUtil::writef(m_stream, kMsgEBad);
      requestDisconnect("invalid message from server");
      return ParseResult::Closing;
    }
    m_parser = &ServerProxy::handleMessage;
    m_client->handshakeComplete();
    return ParseResult::Okay;
  }
  if (isCode(code, kMsgEIncompatible) || isCode(code, kMsgEBusy) || isCode(code, kMsgEUnknown)) {
    return refusal(code, true);
  }
  return ParseResult::Unknown;
}

ServerProxy::ParseResult ServerProxy::refusal(const uint8_t *code, bool handshake)
{
  if (isCode(code, kMsgEBad)) {
    log("%z1server disconnected due to a protocol error");
    if (handshake) {
      requestRefuseConnection(ConnectionRefusal::ProtocolError, "server reported a protocol error");
    } else {
      requestDisconnect("server reported a protocol error");
    }
  } else if (isCode(code, kMsgEIncompatible)) {
    uint16_t major = 0;
    uint16_t minor = 0;
    // A short refusal is a refusal all the same.
    ProtocolUtil::readf(m_stream, kMsgEIncompatible + 4, &major, &minor);
    log("%z1server has incompatible version %d.%d", static_cast<int16_t>(major), static_cast<int16_t>(minor));
    requestRefuseConnection(ConnectionRefusal::IncompatibleVersion, "server has incompatible version");
  } else if (isCode(code, kMsgEBusy)) {
    log("%z1server already has a connected client with name \"%s\"", m_client->getName().c_str());
    requestRefuseConnection(ConnectionRefusal::AlreadyConnected,
                            "server already has a connected client with our name");
  } else {
    log("%z1server refused client with name \"%s\"", m_client->getName().c_str());
    requestRefuseConnection(ConnectionRefusal::UnknownClient, "server refused client with our name");
  }
  return ParseResult::Closing;
}

ServerProxy::ParseResult ServerProxy::parseMessage(const uint8_t *code)
{
  bool handled = false;
  const ParseResult result = parseCommonMessage(code, false, handled);
  if (handled) {
    return result;
  }
  if (isCode(code, kMsgDMouseMove)) {
    return mouseMove();
  }
  if (isCode(code, kMsgDMouseRelMove)) {
    return mouseRelativeMove();
  }
  if (isCode(code, kMsgDMouseWheel)) {
    return mouseWheel();
  }
  if (isCode(code, kMsgDKeyDown1_1)) {
    return keyDown1_6();
  }
  if (isCode(code, kMsgDKeyUp)) {
    return keyUp();
  }
  if (isCode(code, kMsgDMouseDown)) {
    return mouseDown();
  }
  if (isCode(code, kMsgDMouseUp)) {
    return mouseUp();
  }
  if (isCode(code, kMsgDKeyRepeat1_1)) {
    return keyRepeat1_6();
  }
  if (isCode(code, kMsgCEnter)) {
    return enter();
  }
  if (isCode(code, kMsgCLeave)) {
    return leave();
  }
  if (isCode(code, kMsgCClipboard)) {
    return grabClipboard();
  }
  if (isCode(code, kMsgCScreenSaver)) {
    return screensaver();
  }
  if (isCode(code, kMsgDSetOptions)) {
    bool applied = false;
    return setOptions(applied);
  }
  if (isCode(code, kMsgDClipboard)) {
    return setClipboard();
  }
  return ParseResult::Unknown;
}

void ServerProxy::flushCompressedMouse()
{
  if (m_compressMouse) {
    m_compressMouse = false;
    m_client->mouseMove(m_xMouse, m_yMouse);
  }
  if (m_compressMouseRelative) {
    m_compressMouseRelative = false;
    m_client->mouseRelativeMove(m_dxMouse, m_dyMouse);
    m_dxMouse = 0;
    m_dyMouse = 0;
  }
}

KeyID ServerProxy::translateKey(KeyID id) const
{
  uint32_t modifier = 0;
  int side = 0;
  switch (id) {
  case kKeyShift_L:
    modifier = 1;
    break;
  case kKeyShift_R:
    modifier = 1;
    side = 1;
    break;
  case kKeyControl_L:
    modifier = 2;
    break;
  case kKeyControl_R:
    modifier = 2;
    side = 1;
    break;
  case kKeyAlt_L:
    modifier = 3;
    break;
  case kKeyAlt_R:
    modifier = 3;
    side = 1;
    break;
  case kKeyMeta_L:
    modifier = 4;
    break;
  case kKeyMeta_R:
    modifier = 4;
    side = 1;
    break;
  case kKeySuper_L:
    modifier = 5;
    break;
  case kKeySuper_R:
    modifier = 5;
    side = 1;
    break;
  case kKeyAltGr:
    modifier = 6;
    side = 1;
    break;
  default:
    return id;
  }
  return s_translationTable[m_modifierTranslationTable[modifier]][side];
}

KeyModifierMask ServerProxy::translateModifierMask(KeyModifierMask mask) const
{
  KeyModifierMask newMask = mask & ~(KeyModifierShift | KeyModifierControl | KeyModifierAlt |
                                     KeyModifierMeta | KeyModifierSuper | KeyModifierAltGr);
  for (uint32_t modifier = 1; modifier <= kModifierIdLast; ++modifier) {
    if ((mask & s_masks[modifier]) != 0) {
      newMask |= s_masks[m_modifierTranslationTable[modifier]];
    }
  }
  return newMask;
}

void ServerProxy::keyDown(uint16_t id, uint16_t mask, uint16_t button, const std::string &language)
{
  flushCompressedMouse();
  const KeyID id2 = translateKey(id);
  const KeyModifierMask mask2 = translateModifierMask(mask);
  if (id2 != id || mask2 != mask) {
    log("%z5key down translated to id=0x%08x, mask=0x%04x", id2, mask2);
  }
  m_client->keyDown(id2, mask2, button, language);
}

void ServerProxy::keyRepeat(uint16_t id, uint16_t mask, uint16_t count, uint16_t button,
                            const std::string &language)
{
  flushCompressedMouse();
  const KeyID id2 = translateKey(id);
  const KeyModifierMask mask2 = translateModifierMask(mask);
  if (id2 != id || mask2 != mask) {
    log("%z5key repeat translated to id=0x%08x, mask=0x%04x", id2, mask2);
  }
  m_client->keyRepeat(id2, mask2, count, button, language);
}

ServerProxy::ParseResult ServerProxy::keyDown1_6()
{
  uint16_t id = 0;
  uint16_t mask = 0;
  uint16_t button = 0;
  if (!readFields(kMsgDKeyDown1_1 + 4, &id, &mask, &button)) {
    return ParseResult::Malformed;
  }
  log("%z5recv key down id=0x%08x, mask=0x%04x, button=0x%04x", id, mask, button);
  keyDown(id, mask, button, std::string());
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::keyRepeat1_6()
{
  uint16_t id = 0;
  uint16_t mask = 0;
  uint16_t count = 0;
  uint16_t button = 0;
  if (!readFields(kMsgDKeyRepeat1_1 + 4, &id, &mask, &count, &button)) {
    return ParseResult::Malformed;
  }
  log("%z5recv key repeat id=0x%08x, mask=0x%04x, count=%d, button=0x%04x", id, mask, count, button);
  keyRepeat(id, mask, count, button, std::string());
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::keyUp()
{
  uint16_t id = 0;
  uint16_t mask = 0;
  uint16_t button = 0;
  if (!readFields(kMsgDKeyUp + 4, &id, &mask, &button)) {
    return ParseResult::Malformed;
  }
  flushCompressedMouse();
  log("%z5recv key up id=0x%08x, mask=0x%04x, button=0x%04x", id, mask, button);
  const KeyID id2 = translateKey(id);
  const KeyModifierMask mask2 = translateModifierMask(mask);
  if (id2 != id || mask2 != mask) {
    log("%z5key up translated to id=0x%08x, mask=0x%04x", id2, mask2);
  }
  m_client->keyUp(id2, mask2, button);
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::mouseDown()
{
  uint8_t button = 0;
  if (!readFields(kMsgDMouseDown + 4, &button)) {
    return ParseResult::Malformed;
  }
  flushCompressedMouse();
  log("%z5recv mouse down id=%d", button);
  m_client->mouseDown(button);
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::mouseUp()
{
  uint8_t button = 0;
  if (!readFields(kMsgDMouseUp + 4, &button)) {
    return ParseResult::Malformed;
  }
  flushCompressedMouse();
  log("%z5recv mouse up id=%d", button);
  m_client->mouseUp(button);
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::mouseMove()
{
  brimlock::latency::mark(brimlock::latency::Stage::Handled);
  uint16_t wireX = 0;
  uint16_t wireY = 0;
  if (!readFields(kMsgDMouseMove + 4, &wireX, &wireY)) {
    return ParseResult::Malformed;
  }
  const auto x = static_cast<int16_t>(wireX);
  const auto y = static_cast<int16_t>(wireY);

  bool held = false;
  if (!m_ignoreMouse && !m_compressMouse && m_stream->isReady()) {
    m_compressMouse = true;
  }
  if (m_compressMouse) {
    m_compressMouseRelative = false;
    held = true;
    m_xMouse = x;
    m_yMouse = y;
    m_dxMouse = 0;
    m_dyMouse = 0;
  }
  log("%z5recv mouse move %d,%d", x, y);
  if (!held && !m_ignoreMouse) {
    m_client->mouseMove(x, y);
  }
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::mouseRelativeMove()
{
  uint16_t wireDx = 0;
  uint16_t wireDy = 0;
  if (!readFields(kMsgDMouseRelMove + 4, &wireDx, &wireDy)) {
    return ParseResult::Malformed;
  }
  const auto dx = static_cast<int16_t>(wireDx);
  const auto dy = static_cast<int16_t>(wireDy);

  bool held = false;
  if (!m_ignoreMouse && !m_compressMouseRelative && m_stream->isReady()) {
    m_compressMouseRelative = true;
  }
  if (m_compressMouseRelative) {
    held = true;
    m_dxMouse += dx;
    m_dyMouse += dy;
  }
  log("%z5recv mouse relative move %d,%d", dx, dy);
  if (!held && !m_ignoreMouse) {
    m_client->mouseRelativeMove(dx, dy);
  }
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::mouseWheel()
{
  uint16_t wireDx = 0;
  uint16_t wireDy = 0;
  if (!readFields(kMsgDMouseWheel + 4, &wireDx, &wireDy)) {
    return ParseResult::Malformed;
  }
  const auto dx = static_cast<int16_t>(wireDx);
  const auto dy = static_cast<int16_t>(wireDy);
  flushCompressedMouse();
  log("%z5recv mouse wheel %+d,%+d", dx, dy);
  m_client->mouseWheel(dx, dy);
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::enter()
{
  uint16_t wireX = 0;
  uint16_t wireY = 0;
  uint32_t seqNum = 0;
  uint16_t mask = 0;
  if (!readFields(kMsgCEnter + 4, &wireX, &wireY, &seqNum, &mask)) {
    return ParseResult::Malformed;
  }
  const auto x = static_cast<int16_t>(wireX);
  const auto y = static_cast<int16_t>(wireY);
  log("%z5recv enter, %d,%d %d %04x", x, y, seqNum, mask);

  m_compressMouse = false;
  m_compressMouseRelative = false;
  m_dxMouse = 0;
  m_dyMouse = 0;
  m_seqNum = seqNum;
  m_client->enter(x, y, seqNum, mask, false);
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::leave()
{
  log("%z5recv leave");
  flushCompressedMouse();
  m_client->leave();
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::grabClipboard()
{
  uint8_t id = 0;
  uint32_t seqNum = 0;
  if (!readFields(kMsgCClipboard + 4, &id, &seqNum)) {
    return ParseResult::Malformed;
  }
  log("%z4recv grab clipboard %d", id);
  if (id < kClipboardEnd) {
    m_client->grabClipboard(id);
  }
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::screensaver()
{
  uint8_t on = 0;
  if (!readFields(kMsgCScreenSaver + 4, &on)) {
    return ParseResult::Malformed;
  }
  log("%z5recv screen saver on=%d", on);
  m_client->screensaver(on != 0);
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::setClipboard()
{
  ClipboardID id = 0;
  uint32_t seqNum = 0;
  const ClipboardChunkAssemblyStatus status =
      ClipboardChunk::assemble(m_stream, m_dataClipboard, id, seqNum, m_clipboardState,
                               m_client->getMaximumClipboardReceiveSizeBytes());
  switch (status) {
  case ClipboardChunkAssemblyStatus::Started:
    log("%z4receiving clipboard %d size=%zu", id, m_clipboardState.m_expectedSize);
    break;
  case ClipboardChunkAssemblyStatus::InProgress:
  case ClipboardChunkAssemblyStatus::OverLimit:
    break;
  case ClipboardChunkAssemblyStatus::Finished: {
    log("%z4received clipboard %d size=%zu", id, m_dataClipboard.size());
    if (id < kClipboardEnd) {
      Clipboard clipboard;
      clipboard.unmarshall(m_dataClipboard, 0);
      // The assembled bytes are given back before the computer converts the clipboard.
      std::string().swap(m_dataClipboard);
      m_client->setClipboard(id, &clipboard);
      log("%z3clipboard was updated");
    } else {
      log("%z2clipboard %d does not exist, ignored", id);
    }
    std::string().swap(m_dataClipboard);
    break;
  }
  case ClipboardChunkAssemblyStatus::Failed:
    requestDisconnect("invalid clipboard data from server");
    return ParseResult::Closing;
  }
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::queryInfo()
{
  sendInfo();
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::infoAcknowledgment()
{
  log("%z5recv info acknowledgment");
  m_ignoreMouse = false;
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::resetOptions()
{
  log("%z5recv reset options");
  m_client->resetOptions();
  setKeepAliveRate(kKeepAliveRate);
  for (uint32_t modifier = 0; modifier <= kModifierIdLast; ++modifier) {
    m_modifierTranslationTable[modifier] = modifier;
  }
  return ParseResult::Okay;
}

ServerProxy::ParseResult ServerProxy::setOptions(bool &applied)
{
  applied = false;
  std::vector<uint32_t> options;
  if (!readFields(kMsgDSetOptions + 4, &options)) {
    return ParseResult::Malformed;
  }
  log("%z5recv set options size=%d", static_cast<int>(options.size()));
  if (options.size() % 2 != 0) {
    log("%z1options are the incorrect size, can not process them");
    return ParseResult::Okay;
  }

  applied = true;
  m_client->setOptions(options);

  for (size_t i = 0; i < options.size(); i += 2) {
    const uint32_t code = options[i];
    const uint32_t value = options[i + 1];
    if (code == kOptionHeartbeat) {
      m_keepAliveAlarm = value * 0.001 * kKeepAlivesUntilDeath;
      installKeepAliveTimer();
      continue;
    }
    for (uint32_t modifier = 1; modifier <= kModifierIdLast; ++modifier) {
      if (code == s_modifierOptions[modifier - 1]) {
        m_modifierTranslationTable[modifier] = value < kModifierIdLast ? value : kModifierIdLast;
        log("%z5modifier %d mapped to %d", modifier, m_modifierTranslationTable[modifier]);
      }
    }
  }
  return ParseResult::Okay;
}

void ServerProxy::sendInfo()
{
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t cursorX = 0;
  int32_t cursorY = 0;
  m_client->getShape(x, y, width, height);
  m_client->getCursorPos(cursorX, cursorY);
  log("%z5sending info shape=%d,%d %dx%d", x, y, width, height);
  ProtocolUtil::writef(m_stream, kMsgDInfo, x, y, width, height, 0, cursorX, cursorY);
}

void ServerProxy::onInfoChanged()
{
  m_ignoreMouse = true;
  sendInfo();
}

bool ServerProxy::onGrabClipboard(ClipboardID id)
{
  log("%z5sending clipboard %d changed", id);
  ProtocolUtil::writef(m_stream, kMsgCClipboard, id, m_seqNum);
  return true;
}

void ServerProxy::onClipboardChanged(ClipboardID id, const IClipboard *clipboard)
{
  const std::string data = IClipboard::marshall(clipboard);
  log("%z4sending clipboard %d seqnum=%d", id, m_seqNum);
  StreamChunker::sendClipboard(data.data(), data.size(), id, m_seqNum, m_events, this);
}
