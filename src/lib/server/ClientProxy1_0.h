#pragma once
// The proxy of a client that speaks protocol 1.0, and the base of every later
// version, which replaces single messages and adds timers but keeps the
// reading loop, the handshake, the disconnect handling and the clipboard
// records of this class.
//
// Construction writes "QINF". Until the client's screen information ("DINF")
// has been accepted the proxy is in its handshake and accepts only "CNOP" and
// "DINF"; a "DINF" it cannot use (no area, or cut short) is answered "EBAD"
// and ends the connection. Then it posts ClientProxyReady and handles the
// message phase, where an unusable "DINF" is dropped and the shape kept.
//
// Events, all addressed to the proxy: ClientProxyReady, ClientProxyDisconnected
// (the stream is closed; whoever holds the proxy deletes it),
// ComputerShapeChanged, ClipboardGrabbed (data ClipboardEventInfo).
//
// Core thread only; takes no lock.
#include "protocol/Clipboard.h"
#include "runtime/EventTypes.h"
#include "server/ClientProxy.h"

#include <cstdint>

class Event;
class EventQueueTimer;
class IEventQueue;

class ClientProxy1_0 : public ClientProxy
{
public:
  // What may wait for a client that does not read: a clipboard is not sent
  // while more is still queued for it, and a client whose queue stays above
  // this is disconnected (from 1.3, at its keep-alives).
  static constexpr std::uint32_t kMaxQueuedOutput = 1024 * 1024;

  ClientProxy1_0(const std::string &name, std::unique_ptr<brimlock::IStream> stream, IEventQueue *events);
  ~ClientProxy1_0() override;

  // IComputer
  bool getClipboard(ClipboardID id, IClipboard *clipboard) const override;
  void getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const override;
  void getCursorPos(int32_t &x, int32_t &y) const override;

  // IClient
  void enter(int32_t x, int32_t y, uint32_t seqNum, KeyModifierMask mask, bool forScreensaver) override;
  bool leave() override;
  void setClipboard(ClipboardID id, const IClipboard *clipboard) override;
  void grabClipboard(ClipboardID id) override;
  void setClipboardDirty(ClipboardID id, bool dirty) override;
  void keyDown(KeyID key, KeyModifierMask mask, KeyButton button, const std::string &lang) override;
  void keyRepeat(KeyID key, KeyModifierMask mask, int32_t count, KeyButton button,
                 const std::string &lang) override;
  void keyUp(KeyID key, KeyModifierMask mask, KeyButton button) override;
  void mouseDown(ButtonID button) override;
  void mouseUp(ButtonID button) override;
  void mouseMove(int32_t x, int32_t y) override;
  void mouseRelativeMove(int32_t dx, int32_t dy) override;
  void mouseWheel(int32_t xDelta, int32_t yDelta) override;
  void screensaver(bool activate) override;
  void resetOptions() override;
  void setOptions(const std::vector<uint32_t> &options) override;

  // BaseClientProxy
  void sendDragInfo(uint32_t fileCount, const char *info, std::size_t size) override;
  void fileChunkSending(uint8_t mark, char *data, std::size_t size) override;
  std::string getSecureInputApp() const override;
  void secureInputNotification(const std::string &app) const override;

protected:
  struct ClipboardRecord
  {
    Clipboard m_clipboard;
    uint32_t m_sequenceNumber = 0;
    bool m_dirty = true;
  };

  // The message phase: reads the body of the message whose code was read;
  // false when the message is not accepted. Later versions test their own
  // codes first and pass the others to the version below.
  virtual bool parseMessage(const uint8_t *code);
  // "DCLP": clipboard content from the client, refused before 1.6.
  virtual bool recvClipboard();

  // Heartbeat: the rate of keep-alive messages (from 1.3) and the alarm after
  // which a silent client counts as dead; zero or less means none. 1.0 keeps
  // only the alarm.
  virtual void setHeartbeatRate(double rate, double alarm);
  // Back to the version's default rate.
  virtual void resetHeartbeatRate();
  virtual void startHeartbeat();
  virtual void stopHeartbeat();
  // The dead-client timer alone; starting it restarts it.
  void startDeadClientTimer();
  void stopDeadClientTimer();

  // Logs and refuses a key that does not fit the 16-bit field of the wire.
  bool isKeySendable(KeyID key) const;
  void postClipboardEvent(brimlock::EventTypes type, ClipboardID id, uint32_t sequenceNumber);
  // Ends the connection: handlers and timers removed, stream closed,
  // ClientProxyDisconnected posted (once).
  void disconnect();

  IEventQueue *getEvents() const { return m_events; }
  bool isDisconnected() const { return m_disconnected; }
  ClipboardRecord &clipboardRecord(ClipboardID id) { return m_clipboards[id]; }

private:
  using Parser = bool (ClientProxy1_0::*)(const uint8_t *code);

  void handleData();
  void handleWriteError();
  void handleDisconnect();
  void handleDeadClientTimer(const Event &event);
  void removeHandlers();
  void dropRestOfMessage();
  bool parseHandshakeMessage(const uint8_t *code);
  bool recvInfo();
  bool recvGrabClipboard();

  IEventQueue *m_events;
  ClipboardRecord m_clipboards[kClipboardEnd];
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_cursorX = 0;
  int32_t m_cursorY = 0;
  double m_heartbeatAlarm = 0.0;
  EventQueueTimer *m_heartbeatTimer = nullptr;
  Parser m_parser;
  bool m_disconnected = false;
};
