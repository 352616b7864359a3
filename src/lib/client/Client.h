#pragma once

#include "computer/IClient.h"
#include "net/ISocketFactory.h"
#include "net/NetworkAddress.h"
#include "runtime/EventData.h"
#include "runtime/EventTypes.h"
#include "settings/CoreStates.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Event;
class EventQueueTimer;
class IDataSocket;
class IEventQueue;
class PacketStreamFilter;

class ServerProxy;

namespace brimlock {
class Computer;
} // namespace brimlock

// The client end of one connection to a sharing server, reconnected again and
// again by the client-mode application. It opens the TCP or TLS connection,
// answers the server's hello, makes the server proxy of the agreed protocol
// version and, as the IClient that proxy drives, applies what the server sends
// to the local computer.
//
// Events (all on getEventTarget(), the computer's target): ClientConnected,
// ClientConnectionFailed and ClientConnectionRefused (data FailInfo, released
// by the queue after dispatch), ClientDisconnected. A connection that ends
// before the server's hand-shake finished is a failed attempt
// (ClientConnectionFailed); only one that had finished it is lost
// (ClientDisconnected).
// IPC reports: "connectionState" Connecting, "connectionRefused".
//
// Runs on the core thread only; holds no locks.
class Client : public IClient
{
public:
  // The data of ClientConnectionFailed and ClientConnectionRefused.
  struct FailInfo
  {
    FailInfo(const std::string &reason, brimlock::core::ConnectionFailure failure)
        : m_what(reason), m_failure(failure)
    {
    }
    bool m_retry = true;
    std::string m_what;
    // The kind of the failure, which the user is told.
    brimlock::core::ConnectionFailure m_failure;
  };

  // The data object of ClientDisconnectRequested: how the server proxy wants
  // the connection to end.
  class DisconnectRequest : public EventData
  {
  public:
    enum class Kind : int32_t { Disconnect = 0, Refusal = 1 };

    DisconnectRequest(Kind kind, const char *message);
    DisconnectRequest(brimlock::core::ConnectionRefusal reason, const char *message);

    Kind m_kind;
    brimlock::core::ConnectionRefusal m_reason;
    std::string m_message;
  };

  // Gives the keyboard languages of this computer (two-letter codes).
  using LayoutSource = std::function<std::vector<std::string>()>;

  // The computer stays the caller's.
  Client(IEventQueue *events, const std::string &name, const NetworkAddress &address,
         std::unique_ptr<ISocketFactory> socketFactory, brimlock::Computer *computer);
  Client(const Client &) = delete;
  Client &operator=(const Client &) = delete;
  ~Client() override;

  void setServerAddress(const NetworkAddress &address) { m_serverAddress = address; }
  const NetworkAddress &getServerAddress() const { return m_serverAddress; }
  // Starts an attempt on the address at that index among those the server's
  // name resolves to. Does nothing while a connection exists; while suspended
  // it only remembers to connect on resume.
  void connect(size_t addressIndex = 0);
  bool isConnected() const { return m_server != nullptr; }
  // True from connect until the hello is answered or the attempt ends.
  bool isConnecting() const { return m_timer != nullptr && !m_awaitingHandshake; }
  // How many addresses the server's name resolved to in the last connect.
  uint64_t getResolvedAddressCount() const { return m_resolvedAddressCount; }
  // The smaller of the server's limit and this computer's own (the clipboard
  // size setting), whatever the server announces.
  uint64_t getMaximumClipboardReceiveSizeBytes() const
  {
    return std::min(m_maximumClipboardSize, m_receiveClipboardSize) << 10;
  }
  // Where the 1.8 server proxy takes the local keyboard languages from; none
  // by default (then every language counts as installed).
  void setLayoutSource(LayoutSource source) { m_layoutSource = std::move(source); }
  std::vector<std::string> localLayouts() const;

  // IComputer
  void *getEventTarget() const override;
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
  std::string getName() const override { return m_name; }

  // Called by the server proxy when the server's first options arrived.
  virtual void handshakeComplete();

private:
  void sendClipboard(ClipboardID id);
  void sendEvent(brimlock::EventTypes type);
  void sendConnectionFailedEvent(const std::string &reason, brimlock::core::ConnectionFailure failure);
  void sendRefusedEvent(const std::string &reason, brimlock::core::ConnectionFailure failure);
  void sendFailInfo(brimlock::EventTypes type, const std::string &reason,
                    brimlock::core::ConnectionFailure failure);
  void bindNetworkInterface(IDataSocket *socket) const;
  void setupConnecting();
  void setupConnection();
  void setupComputer(int minor);
  void setupTimer(double seconds, void (Client::*expired)());
  void cleanupConnecting();
  void cleanupConnection();
  void cleanupComputer();
  void cleanupTimer();
  void cleanup();
  void deleteStream();
  void saveRestorePosition();
  void disconnect(const std::string &message);
  // The connection ended before the hand-shake finished: a failed attempt, not a lost connection.
  void closedBeforeHandshake();
  void refuseConnection(brimlock::core::ConnectionRefusal reason, const std::string &message);
  void failHandshake(const std::string &reason, brimlock::core::ConnectionFailure failure);

  void handleConnected();
  void handleConnectionFailed(const Event &event);
  void handleConnectTimeout();
  void handleHandshakeTimeout();
  void handleFormatError();
  void handleOutputError();
  void handleDisconnected();
  void handleDisconnectRequested(const Event &event);
  void handleShapeChanged();
  void handleClipboardGrabbed(const Event &event);
  void handleHello();
  void handleSuspend();
  void handleResume();

  static constexpr int kClipboardCount = 2;

  std::string m_name;
  NetworkAddress m_serverAddress;
  std::unique_ptr<ISocketFactory> m_socketFactory;
  brimlock::Computer *m_computer;
  std::unique_ptr<PacketStreamFilter> m_stream;
  // Connecting, the TLS hand-shake and the hello; then the rest of the
  // server's hand-shake (m_awaitingHandshake).
  EventQueueTimer *m_timer = nullptr;
  bool m_awaitingHandshake = false;
  std::unique_ptr<ServerProxy> m_server;
  bool m_ready = false;
  bool m_active = false;
  bool m_suspended = false;
  bool m_connectOnResume = false;
  bool m_ownClipboard[kClipboardCount] = {false, false};
  bool m_sentClipboard[kClipboardCount] = {false, false};
  uint32_t m_timeClipboard[kClipboardCount] = {0, 0};
  std::string m_dataClipboard[kClipboardCount];
  IEventQueue *m_events;
  bool m_useTls;
  bool m_enableClipboard = true;
  bool m_relativeMoves = false;
  bool m_restorePositionSaved = false;
  int32_t m_restoreX = 0;
  int32_t m_restoreY = 0;
  // KiB: what the server accepts (its option), and what this computer takes.
  uint64_t m_maximumClipboardSize = 2147483647;
  uint64_t m_receiveClipboardSize;
  uint64_t m_resolvedAddressCount = 0;
  LayoutSource m_layoutSource;
};
