#pragma once

#include "computer/KeyTypes.h"
#include "protocol/ClipboardChunk.h"
#include "protocol/ClipboardTypes.h"
#include "protocol/ProtocolUtil.h"
#include "settings/CoreStates.h"

#include <cstdint>
#include <string>

class Client;
class Event;
class EventQueueTimer;
class IClipboard;
class IEventQueue;

namespace brimlock {
class IStream;
}

// The client computer's protocol engine for one connection at protocol 1.6:
// reads every message the server sends, finishes the hand-shake, turns input
// messages into calls on the Client, answers keep-alives and declares a
// silent server dead, coalesces mouse motion, remaps modifiers as the
// server's options ask, assembles chunked clipboards and sends this
// computer's screen information and clipboards. Subclasses add what later
// versions add.
//
// Every message is read inside its own packet: a message shorter than its
// format is refused and dropped alone, and an unknown message is skipped alone.
//
// It never closes the connection itself: it posts ClientDisconnectRequested
// (data object Client::DisconnectRequest) on the stream's target, and the
// Client deletes it then. Handles StreamInputReady of the stream and
// ClipboardSending on itself. Runs on the core thread only.
class ServerProxy
{
public:
  enum class ParseResult { Okay = 0, Unknown = 1, Closing = 2, Malformed = 3 };

  ServerProxy(Client *client, brimlock::IStream *stream, IEventQueue *events);
  ServerProxy(const ServerProxy &) = delete;
  ServerProxy &operator=(const ServerProxy &) = delete;
  virtual ~ServerProxy();

  // The keep-alive period; the server counts as dead after three without "CALV".
  void setKeepAliveRate(double rate);

  // Called by the Client.
  void onInfoChanged();
  bool onGrabClipboard(ClipboardID id);
  void onClipboardChanged(ClipboardID id, const IClipboard *clipboard);

protected:
  // Both take the four code bytes of a message whose code has been read.
  virtual ParseResult parseHandshakeMessage(const uint8_t *code);
  virtual ParseResult parseMessage(const uint8_t *code);

  // Reads the fields of the current message (format after its code); a short
  // message is logged and false returned.
  template <typename... Fields> bool readFields(const char *format, Fields... fields)
  {
    if (ProtocolUtil::readf(m_stream, format, fields...)) {
      return true;
    }
    logShortMessage();
    return false;
  }

  void keyDown(uint16_t id, uint16_t mask, uint16_t button, const std::string &language);
  void keyRepeat(uint16_t id, uint16_t mask, uint16_t count, uint16_t button, const std::string &language);
  ParseResult enter();

  Client *client() const { return m_client; }
  brimlock::IStream *stream() const { return m_stream; }
  const std::string &currentCode() const { return m_code; }

private:
  using Parser = ParseResult (ServerProxy::*)(const uint8_t *code);

  void logShortMessage() const;
  void handleData();
  ParseResult handleMessage(const uint8_t *code);
  ParseResult parseCommonMessage(const uint8_t *code, bool handshake, bool &handled);
  void handleKeepAliveAlarm();
  void installKeepAliveTimer();
  void removeKeepAliveTimer();
  void requestDisconnect(const char *message);
  void requestRefuseConnection(brimlock::core::ConnectionRefusal reason, const char *message);
  void flushCompressedMouse();
  KeyID translateKey(KeyID id) const;
  KeyModifierMask translateModifierMask(KeyModifierMask mask) const;
  void sendInfo();

  ParseResult queryInfo();
  ParseResult infoAcknowledgment();
  ParseResult resetOptions();
  // applied: the list had whole pairs and was applied.
  ParseResult setOptions(bool &applied);
  ParseResult mouseMove();
  ParseResult mouseRelativeMove();
  ParseResult mouseWheel();
  ParseResult keyDown1_6();
  ParseResult keyRepeat1_6();
  ParseResult keyUp();
  ParseResult mouseDown();
  ParseResult mouseUp();
  ParseResult leave();
  ParseResult grabClipboard();
  ParseResult screensaver();
  ParseResult setClipboard();
  ParseResult refusal(const uint8_t *code, bool handshake);

  Client *m_client;
  brimlock::IStream *m_stream;
  uint32_t m_seqNum = 0;
  bool m_compressMouse = false;
  bool m_compressMouseRelative = false;
  int32_t m_xMouse = 0;
  int32_t m_yMouse = 0;
  int32_t m_dxMouse = 0;
  int32_t m_dyMouse = 0;
  bool m_ignoreMouse = false;
  uint32_t m_modifierTranslationTable[7] = {0, 1, 2, 3, 4, 5, 6};
  double m_keepAliveAlarm = 9.0;
  EventQueueTimer *m_keepAliveAlarmTimer = nullptr;
  Parser m_parser;
  IEventQueue *m_events;
  std::string m_dataClipboard;
  ClipboardChunkAssemblyState m_clipboardState;
  std::string m_code;
};
