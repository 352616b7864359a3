#include "server/ClientProxy1_0.h"

#include "net/IStream.h"
#include "protocol/PeerText.h"
#include "protocol/ProtocolLog.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/BrimlockException.h"
#include "runtime/IEventQueue.h"
#include "server/ClipboardEventInfo.h"

#include <cstdlib>
#include <cstring>

using brimlock::EventTypes;

namespace {

// The heartbeat option, "HART": the keep-alive period in milliseconds.
const uint32_t kOptionHeartbeat = 0x48415254;
const KeyID kLargestWireKey = 0xFFFF;

bool isCode(const uint8_t *code, const char *message)
{
  return std::memcmp(code, message, 4) == 0;
}

} // namespace

ClientProxy1_0::ClientProxy1_0(const std::string &name, std::unique_ptr<brimlock::IStream> stream,
                               IEventQueue *events)
    : ClientProxy(name, std::move(stream)), m_events(events), m_parser(&ClientProxy1_0::parseHandshakeMessage)
{
  void *streamTarget = getStream()->getEventTarget();
  m_events->addHandler(EventTypes::StreamInputReady, streamTarget, [this](const Event &) { handleData(); });
  m_events->addHandler(EventTypes::StreamOutputError, streamTarget,
                       [this](const Event &) { handleWriteError(); });
  m_events->addHandler(EventTypes::StreamOutputShutdown, streamTarget,
                       [this](const Event &) { handleWriteError(); });
  m_events->addHandler(EventTypes::StreamInputShutdown, streamTarget,
                       [this](const Event &) { handleDisconnect(); });
  m_events->addHandler(EventTypes::StreamInputFormatError, streamTarget,
                       [this](const Event &) { handleDisconnect(); });
  m_events->addHandler(EventTypes::Timer, this, [this](const Event &event) { handleDeadClientTimer(event); });

  ClientProxy1_0::setHeartbeatRate(-1.0, -3.0);

  PROTOCOL_LOG("%z5querying client \"%s\" info", getName().c_str());
  ProtocolUtil::writef(getStream(), kMsgQInfo);
}

ClientProxy1_0::~ClientProxy1_0()
{
  removeHandlers();
  stopDeadClientTimer();
}

bool ClientProxy1_0::getClipboard(ClipboardID id, IClipboard *clipboard) const
{
  IClipboard::copy(clipboard, &m_clipboards[id].m_clipboard);
  return true;
}

void ClientProxy1_0::getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const
{
  x = m_x;
  y = m_y;
  width = m_width;
  height = m_height;
}

void ClientProxy1_0::getCursorPos(int32_t &x, int32_t &y) const
{
  x = m_cursorX;
  y = m_cursorY;
}

void ClientProxy1_0::enter(int32_t x, int32_t y, uint32_t seqNum, KeyModifierMask mask, bool)
{
  PROTOCOL_LOG("%z5send enter to \"%s\", %d,%d %d %04x", getName().c_str(), x, y, seqNum, mask);
  ProtocolUtil::writef(getStream(), kMsgCEnter, x, y, seqNum, mask);
}

bool ClientProxy1_0::leave()
{
  PROTOCOL_LOG("%z5send leave to \"%s\"", getName().c_str());
  ProtocolUtil::writef(getStream(), kMsgCLeave);
  return true;
}

void ClientProxy1_0::setClipboard(ClipboardID, const IClipboard *) {}

void ClientProxy1_0::grabClipboard(ClipboardID id)
{
  PROTOCOL_LOG("%z4send grab clipboard %d to \"%s\"", id, getName().c_str());
  ProtocolUtil::writef(getStream(), kMsgCClipboard, id, 0);
  m_clipboards[id].m_dirty = true;
}

void ClientProxy1_0::setClipboardDirty(ClipboardID id, bool dirty)
{
  m_clipboards[id].m_dirty = dirty;
}

void ClientProxy1_0::keyDown(KeyID key, KeyModifierMask mask, KeyButton, const std::string &)
{
  if (!isKeySendable(key)) {
    return;
  }
  PROTOCOL_LOG("%z5send key down to \"%s\" id=%d, mask=0x%04x", getName().c_str(), key, mask);
  ProtocolUtil::writef(getStream(), kMsgDKeyDown1_0, key, mask);
}

void ClientProxy1_0::keyRepeat(KeyID key, KeyModifierMask mask, int32_t count, KeyButton, const std::string &)
{
  if (!isKeySendable(key)) {
    return;
  }
  PROTOCOL_LOG("%z5send key repeat to \"%s\" id=%d, mask=0x%04x, count=%d", getName().c_str(), key, mask,
               count);
  ProtocolUtil::writef(getStream(), kMsgDKeyRepeat1_0, key, mask, count);
}

void ClientProxy1_0::keyUp(KeyID key, KeyModifierMask mask, KeyButton)
{
  if (!isKeySendable(key)) {
    return;
  }
  PROTOCOL_LOG("%z5send key up to \"%s\" id=%d, mask=0x%04x", getName().c_str(), key, mask);
  ProtocolUtil::writef(getStream(), kMsgDKeyUp1_0, key, mask);
}

void ClientProxy1_0::mouseDown(ButtonID button)
{
  PROTOCOL_LOG("%z5send mouse down to \"%s\" id=%d", getName().c_str(), button);
  ProtocolUtil::writef(getStream(), kMsgDMouseDown, button);
}

void ClientProxy1_0::mouseUp(ButtonID button)
{
  PROTOCOL_LOG("%z5send mouse up to \"%s\" id=%d", getName().c_str(), button);
  ProtocolUtil::writef(getStream(), kMsgDMouseUp, button);
}

void ClientProxy1_0::mouseMove(int32_t x, int32_t y)
{
  PROTOCOL_LOG("%z5send mouse move to \"%s\" %d,%d", getName().c_str(), x, y);
  ProtocolUtil::writef(getStream(), kMsgDMouseMove, x, y);
}

void ClientProxy1_0::mouseRelativeMove(int32_t, int32_t) {}

void ClientProxy1_0::mouseWheel(int32_t, int32_t yDelta)
{
  PROTOCOL_LOG("%z5send mouse wheel to \"%s\" %+d", getName().c_str(), yDelta);
  ProtocolUtil::writef(getStream(), kMsgDMouseWheel1_0, yDelta);
}

void ClientProxy1_0::screensaver(bool activate)
{
  PROTOCOL_LOG("%z5send screen saver to \"%s\" on=%d", getName().c_str(), activate ? 1 : 0);
  ProtocolUtil::writef(getStream(), kMsgCScreenSaver, activate ? 1 : 0);
}

void ClientProxy1_0::resetOptions()
{
  PROTOCOL_LOG("%z5send reset options to \"%s\"", getName().c_str());
  ProtocolUtil::writef(getStream(), kMsgCResetOptions);
  resetHeartbeatRate();
  stopHeartbeat();
  startHeartbeat();
}

void ClientProxy1_0::setOptions(const std::vector<uint32_t> &options)
{
  PROTOCOL_LOG("%z5send set options to \"%s\" size=%d", getName().c_str(), static_cast<int>(options.size()));
  if (options.size() % 2 != 0) {
    PROTOCOL_LOG("%z1options are the incorrect size, not sending");
    return;
  }
  ProtocolUtil::writef(getStream(), kMsgDSetOptions, &options);
  for (std::size_t i = 0; i < options.size(); i += 2) {
    if (options[i] != kOptionHeartbeat) {
      continue;
    }
    double rate = 1.0e-3 * static_cast<double>(options[i + 1]);
    if (rate <= 0.0) {
      rate = -1.0;
    }
    setHeartbeatRate(rate, 3.0 * rate);
    stopHeartbeat();
    startHeartbeat();
  }
}

void ClientProxy1_0::sendDragInfo(uint32_t, const char *, std::size_t)
{
  PROTOCOL_LOG("%z4draggingInfoSending not supported");
}

void ClientProxy1_0::fileChunkSending(uint8_t, char *, std::size_t)
{
  PROTOCOL_LOG("%z4fileChunkSending not supported");
}

std::string ClientProxy1_0::getSecureInputApp() const
{
  PROTOCOL_LOG("%z4getSecureInputApp not supported");
  return std::string();
}

void ClientProxy1_0::secureInputNotification(const std::string &) const
{
  PROTOCOL_LOG("%z4secureInputNotification not supported");
}

bool ClientProxy1_0::parseMessage(const uint8_t *code)
{
  if (isCode(code, kMsgDInfo)) {
    if (!recvInfo()) {
      return false;
    }
    m_events->addEvent(Event(EventTypes::ComputerShapeChanged, getEventTarget()));
    return true;
  }
  if (isCode(code, kMsgCNoop)) {
    PROTOCOL_LOG("%z5no-op from", getName().c_str());
    return true;
  }
  if (isCode(code, kMsgCClipboard)) {
    return recvGrabClipboard();
  }
  if (isCode(code, kMsgDClipboard)) {
    return recvClipboard();
  }
  return false;
}

bool ClientProxy1_0::recvClipboard()
{
  return false;
}

void ClientProxy1_0::setHeartbeatRate(double, double alarm)
{
  m_heartbeatAlarm = alarm;
}

void ClientProxy1_0::resetHeartbeatRate()
{
  setHeartbeatRate(-1.0, -3.0);
}

void ClientProxy1_0::startHeartbeat()
{
  startDeadClientTimer();
}

void ClientProxy1_0::stopHeartbeat()
{
  stopDeadClientTimer();
}

void ClientProxy1_0::startDeadClientTimer()
{
  stopDeadClientTimer();
  // No alarm runs during the handshake: its own time limit covers it.
  if (m_heartbeatAlarm > 0.0 && !m_disconnected && m_parser != &ClientProxy1_0::parseHandshakeMessage) {
    m_heartbeatTimer = m_events->newOneShotTimer(m_heartbeatAlarm, this);
  }
}

void ClientProxy1_0::stopDeadClientTimer()
{
  if (m_heartbeatTimer != nullptr) {
    m_events->deleteTimer(m_heartbeatTimer);
    m_heartbeatTimer = nullptr;
  }
}

bool ClientProxy1_0::isKeySendable(KeyID key) const
{
  if (key <= kLargestWireKey) {
    return true;
  }
  PROTOCOL_LOG("%z2key id 0x%x does not fit the protocol, not sent to \"%s\"", key, getName().c_str());
  return false;
}

void ClientProxy1_0::postClipboardEvent(EventTypes type, ClipboardID id, uint32_t sequenceNumber)
{
  auto *info = static_cast<ClipboardEventInfo *>(std::malloc(sizeof(ClipboardEventInfo)));
  info->m_id = id;
  info->m_sequenceNumber = sequenceNumber;
  m_events->addEvent(Event(type, getEventTarget(), info));
}

void ClientProxy1_0::disconnect()
{
  if (m_disconnected) {
    return;
  }
  removeHandlers();
  stopHeartbeat();
  m_disconnected = true;
  getStream()->close();
  m_events->addEvent(Event(EventTypes::ClientProxyDisconnected, getEventTarget()));
}

void ClientProxy1_0::handleData()
{
  brimlock::IStream *stream = getStream();
  uint8_t code[4];
  uint32_t n = stream->read(code, 4);
  while (n == 4) {
    // The code is the client's bytes: escaped, it cannot break the log line.
    const std::string codeText =
        brimlock::printablePeerText(std::string_view(reinterpret_cast<char *>(code), 4));
    PROTOCOL_LOG("%z5msg from \"%s\": %s", getName().c_str(), codeText.c_str());
    try {
      if (!(this->*m_parser)(code)) {
        PROTOCOL_LOG("%z1invalid message from client \"%s\": %s", getName().c_str(), codeText.c_str());
      }
    } catch (const BadClientException &e) {
      PROTOCOL_LOG("%z1protocol error from client \"%s\": %s", getName().c_str(), e.what());
      disconnect();
      return;
    }
    if (m_disconnected) {
      return;
    }
    // One message per packet: what a parser left unread (the rest of a
    // refused message, or bytes beyond a message's fields) is dropped, and
    // the messages that arrived behind it are still read.
    dropRestOfMessage();
    n = stream->read(code, 4);
  }
  if (n == 0) {
    startDeadClientTimer();
    return;
  }
  PROTOCOL_LOG("%z1incomplete message from \"%s\": %d bytes", getName().c_str(), static_cast<int>(n));
  disconnect();
}

void ClientProxy1_0::dropRestOfMessage()
{
  brimlock::IStream *stream = getStream();
  if (const uint32_t left = stream->getSize(); left > 0) {
    stream->read(nullptr, left);
  }
}

void ClientProxy1_0::handleWriteError()
{
  PROTOCOL_LOG("%z2error writing to client \"%s\"", getName().c_str());
  disconnect();
}

void ClientProxy1_0::handleDisconnect()
{
  PROTOCOL_LOG("%z4client \"%s\" has disconnected", getName().c_str());
  disconnect();
}

void ClientProxy1_0::handleDeadClientTimer(const Event &event)
{
  const auto *timer = static_cast<const IEventQueue::TimerEvent *>(event.getData());
  if (timer == nullptr || timer->m_timer != m_heartbeatTimer) {
    return;
  }
  PROTOCOL_LOG("%z4client \"%s\" is dead", getName().c_str());
  disconnect();
}

void ClientProxy1_0::removeHandlers()
{
  void *streamTarget = getStream()->getEventTarget();
  m_events->removeHandler(EventTypes::StreamInputReady, streamTarget);
  m_events->removeHandler(EventTypes::StreamOutputError, streamTarget);
  m_events->removeHandler(EventTypes::StreamOutputShutdown, streamTarget);
  m_events->removeHandler(EventTypes::StreamInputShutdown, streamTarget);
  m_events->removeHandler(EventTypes::StreamInputFormatError, streamTarget);
  m_events->removeHandler(EventTypes::Timer, this);
}

bool ClientProxy1_0::parseHandshakeMessage(const uint8_t *code)
{
  if (isCode(code, kMsgCNoop)) {
    PROTOCOL_LOG("%z5no-op from", getName().c_str());
    return true;
  }
  if (isCode(code, kMsgDInfo)) {
    // A client whose screen cannot be used (no area, or a short message)
    // cannot be served: it is refused at once instead of being left to wait
    // for the handshake's time-out.
    if (!recvInfo()) {
      ProtocolUtil::writef(getStream(), kMsgEBad);
      getStream()->flush();
      throw BadClientException(QStringLiteral("unusable screen information"));
    }
    m_parser = &ClientProxy1_0::parseMessage;
    m_events->addEvent(Event(EventTypes::ClientProxyReady, getEventTarget()));
    startHeartbeat();
    return true;
  }
  return false;
}

bool ClientProxy1_0::recvInfo()
{
  uint16_t x, y, width, height, ignored, cursorX, cursorY;
  if (!ProtocolUtil::readf(getStream(), kMsgDInfo + 4, &x, &y, &width, &height, &ignored, &cursorX,
                           &cursorY)) {
    return false;
  }
  const int32_t sx = static_cast<int16_t>(x);
  const int32_t sy = static_cast<int16_t>(y);
  const int32_t sw = static_cast<int16_t>(width);
  const int32_t sh = static_cast<int16_t>(height);
  int32_t mx = static_cast<int16_t>(cursorX);
  int32_t my = static_cast<int16_t>(cursorY);
  PROTOCOL_LOG("%z4received client \"%s\" info shape=%d,%d %dx%d at %d,%d", getName().c_str(), sx, sy, sw, sh,
               mx, my);
  if (sw <= 0 || sh <= 0) {
    return false;
  }
  if (mx < sx || mx >= sx + sw || my < sy || my >= sy + sh) {
    mx = sx + sw / 2;
    my = sy + sh / 2;
  }
  m_x = sx;
  m_y = sy;
  m_width = sw;
  m_height = sh;
  m_cursorX = mx;
  m_cursorY = my;
  PROTOCOL_LOG("%z5send info ack to \"%s\"", getName().c_str());
  ProtocolUtil::writef(getStream(), kMsgCInfoAck);
  return true;
}

bool ClientProxy1_0::recvGrabClipboard()
{
  uint8_t id;
  uint32_t sequenceNumber;
  if (!ProtocolUtil::readf(getStream(), kMsgCClipboard + 4, &id, &sequenceNumber)) {
    return false;
  }
  PROTOCOL_LOG("%z4received client \"%s\" grabbed clipboard %d seqnum=%d", getName().c_str(), id,
               sequenceNumber);
  if (id >= kClipboardEnd) {
    return false;
  }
  postClipboardEvent(EventTypes::ClipboardGrabbed, id, sequenceNumber);
  return true;
}
