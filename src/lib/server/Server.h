#pragma once
// The sharing server: the computers that take part (its own computer
// included) under their canonical layout names, which of them holds the
// cursor, when the cursor passes to another one, and what is forwarded to the
// active computer (keys, buttons, wheel, screen saver, clipboards, options).
//
// Ownership: owns every remote computer from adoption until it deletes it
// (after its disconnection, or 5 seconds after it was told to close); never
// owns the own computer, the layout, the local computer or the event queue.
//
// Events posted: ServerComputerConnected (own computer's target, data a
// heap std::string with the canonical name), ServerComputerSwitched (the
// server, data object SwitchToComputerInfo), ServerDisconnected (the server,
// no data: no remote computer is left).
//
// Reports to the GUI go through ipcSendToClient only. Everything runs on the
// core thread; no locks.
#include "computer/KeyTypes.h"
#include "computer/MouseTypes.h"
#include "protocol/Clipboard.h"
#include "protocol/ClipboardTypes.h"
#include "server/BaseClientProxy.h"
#include "server/Direction.h"
#include "server/IProtocolServer.h"
#include "server/ServerEventData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Event;
class EventQueueTimer;
class IEventQueue;
class InputFilter;
class PrimaryClient;

namespace brimlock {
class Computer;
namespace server {
class Config;
}
} // namespace brimlock

class Server : public IProtocolServer
{
public:
  using SwitchToComputerInfo = brimlock::server::SwitchToComputerInfo;
  using SwitchInDirectionInfo = brimlock::server::SwitchInDirectionInfo;
  using KeyboardBroadcastInfo = brimlock::server::KeyboardBroadcastInfo;
  using LockCursorToComputerInfo = brimlock::server::LockCursorToComputerInfo;
  using Direction = brimlock::server::Direction;

  // The server's copy of one clipboard and who owns it.
  struct ClipboardInfo
  {
    Clipboard m_clipboard;
    // The marshalled content last accepted, to detect unchanged updates.
    std::string m_clipboardData;
    std::string m_clipboardOwner;
    uint32_t m_clipboardSeqNum = 0;
  };

  // Seconds on a steady clock; the double-tap window is measured on it.
  using Clock = std::function<double()>;

  // What the server needs of the keyboard languages of its computer (the
  // application fills it in): the enabled languages and the current one.
  struct Languages
  {
    std::function<std::vector<std::string>()> m_list;
    std::function<std::string()> m_current;
  };

  // The clipboard size limit, in KiB, until the layout's options set one.
  static constexpr std::size_t kDefaultMaximumClipboardSize = 3072;
  // How long a computer told to close may keep its connection.
  static constexpr double kCloseTimeout = 5.0;

  // Throws InvalidProtocolException when the setting "server/protocol" names
  // no dialect, before anything is set up.
  Server(brimlock::server::Config &config, PrimaryClient *primaryClient, brimlock::Computer *computer,
         IEventQueue *events, Clock clock = Clock());
  Server(const Server &) = delete;
  Server &operator=(const Server &) = delete;
  ~Server() override;

  // Applies a layout; false (nothing changed) when it lacks the own computer.
  bool setConfig(const brimlock::server::Config &config);
  // Takes ownership of a handshaken computer and adopts or refuses it.
  void adoptClient(std::unique_ptr<BaseClientProxy> client);
  // Closes every remote computer; ServerDisconnected follows when all are gone.
  void disconnect();
  // Every computer's name, own included, in ascending byte order.
  void getClients(std::vector<std::string> &list) const;
  void setLanguages(Languages languages) { m_languages = std::move(languages); }

  // IProtocolServer
  std::string protocolString() const override;
  std::size_t getMaximumClipboardSizeBytes() const override;
  std::vector<std::string> getKeyboardLayoutList() const override;

  // The switching entry points; the event handlers call them.
  bool onMouseMovePrimary(int32_t x, int32_t y);
  void onMouseMoveSecondary(int32_t dx, int32_t dy);
  void onKeyDown(KeyID id, KeyModifierMask mask, KeyButton button, const std::string &lang,
                 const char *targets);
  void onKeyUp(KeyID id, KeyModifierMask mask, KeyButton button, const char *targets);
  void onKeyRepeat(KeyID id, KeyModifierMask mask, int32_t count, KeyButton button, const std::string &lang);
  void onMouseDown(ButtonID id);
  void onMouseUp(ButtonID id);
  void onMouseWheel(int32_t xDelta, int32_t yDelta);
  void onScreensaver(bool activated);
  void onClipboardChanged(const BaseClientProxy *sender, ClipboardID id, uint32_t seqNum);

  // State, for the application and for tests.
  const BaseClientProxy *getActive() const { return m_active; }
  void getCursorPos(int32_t &x, int32_t &y) const;
  bool isLockedToComputerState() const { return m_lockedToComputer; }
  uint32_t getSeqNum() const { return m_seqNum; }
  uint32_t getActivePrimarySides() const;
  const ClipboardInfo &getClipboardInfo(ClipboardID id) const { return m_clipboards[id]; }

private:
  // The canonical layout name of a computer, else its own name.
  std::string getName(const BaseClientProxy *client) const;
  bool addClient(BaseClientProxy *client);
  bool removeClient(BaseClientProxy *client);
  void closeClient(BaseClientProxy *client, const char *message);
  void closeClients(const brimlock::server::Config &config);
  void handleClientDisconnected(BaseClientProxy *client);
  void removeActiveClient(BaseClientProxy *client);
  void removeOldClient(BaseClientProxy *client);
  void handleClientCloseTimeout(BaseClientProxy *client);
  // Deletes an adopted computer; no effect for any other.
  void deleteAdopted(BaseClientProxy *client);
  void forceLeaveClient(BaseClientProxy *client);
  void postDisconnectedWhenAlone();
  void processOptions();
  void sendOptions(BaseClientProxy *client) const;
  void sendConnectedClientsIpc() const;
  void sendConnectionStateIpc() const;
  void addDefaultLockRule();
  void registerHandlers();
  void removeHandlers();

  // Switching.
  void handleSwitchWaitTimeout();
  void handleShapeChanged(BaseClientProxy *client);
  // False when the active computer could not be left.
  bool switchComputer(BaseClientProxy *dst, int32_t x, int32_t y, bool forScreensaver);
  void jumpToComputer(BaseClientProxy *dst);
  BaseClientProxy *getNeighbor(const BaseClientProxy *src, Direction dir, int32_t &x, int32_t &y) const;
  BaseClientProxy *mapToNeighbor(BaseClientProxy *src, Direction dir, int32_t &x, int32_t &y) const;
  void avoidJumpZone(const BaseClientProxy *dst, Direction dir, int32_t &x, int32_t &y) const;
  float mapToFraction(const BaseClientProxy *client, Direction dir, int32_t x, int32_t y) const;
  bool isSwitchOkay(BaseClientProxy *dst, Direction dir, int32_t x, int32_t y, int32_t xActive,
                    int32_t yActive);
  uint32_t getCorner(const BaseClientProxy *client, int32_t x, int32_t y, int32_t size) const;
  void noSwitch(int32_t x, int32_t y);
  void stopSwitch();
  void stopSwitchWait();
  void startSwitchWait(int32_t x, int32_t y);
  void startSwitchTwoTap();
  void stopSwitchTwoTap();
  void armSwitchTwoTap(int32_t x, int32_t y);
  bool isSwitchTwoTapStarted() const { return m_switchTwoTapEngaged; }
  bool shouldSwitchTwoTap() const;
  bool isSwitchWaitStarted() const { return m_switchWaitTimer != nullptr; }
  bool isLockedToComputer() const;
  void stopRelativeMoves();
  int32_t getJumpZoneSize(const BaseClientProxy *client) const;
  void adjustMouseMotion(int32_t &dx, int32_t &dy) const;

  // Forwarding and hotkey actions.
  void handleKeyDownEvent(const Event &event);
  void handleKeyUpEvent(const Event &event);
  void handleKeyRepeatEvent(const Event &event);
  void handleSwitchToComputerEvent(const Event &event);
  void handleSwitchInDirectionEvent(const Event &event);
  void handleToggleComputerEvent();
  void handleKeyboardBroadcastEvent(const Event &event);
  void handleLockCursorToComputerEvent(const Event &event);
  std::string currentLanguage() const;

  // Clipboards.
  void handleClipboardGrabbed(const Event &event, BaseClientProxy *grabber);
  // Sharing is on and the limit above zero.
  bool isClipboardSharing() const;

  using ClientMap = std::map<std::string, BaseClientProxy *>;

  PrimaryClient *m_primaryClient;
  BaseClientProxy *m_active;
  brimlock::server::Config *m_config;
  InputFilter *m_inputFilter;
  BaseClientProxy *m_activeSaver = nullptr;
  BaseClientProxy *m_switchTarget = nullptr;
  double m_switchWaitDelay = 0.0;
  EventQueueTimer *m_switchWaitTimer = nullptr;
  double m_switchTwoTapDelay = 0.0;
  brimlock::Computer *m_computer;
  IEventQueue *m_events;
  std::size_t m_maximumClipboardSize = kDefaultMaximumClipboardSize;
  Clock m_clock;
  double m_switchTwoTapStart = 0.0;
  std::string m_keyboardBroadcastComputers;
  ClientMap m_clients;
  std::set<BaseClientProxy *> m_clientSet;
  std::map<BaseClientProxy *, EventQueueTimer *> m_oldClients;
  // Every adopted computer, listed or closing, until it is removed.
  std::map<BaseClientProxy *, std::unique_ptr<BaseClientProxy>> m_adopted;
  std::array<ClipboardInfo, kClipboardEnd> m_clipboards;
  // The computers each key went to when it was pressed for explicit targets
  // or while broadcasting, by physical key: its release goes to the same ones.
  std::map<KeyButton, std::set<std::string>> m_keyTargets;
  Languages m_languages;
  int32_t m_protocol = 1;
  uint32_t m_seqNum = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_xDelta = 0;
  int32_t m_yDelta = 0;
  int32_t m_xDelta2 = 0;
  int32_t m_yDelta2 = 0;
  int32_t m_xSaver = 0;
  int32_t m_ySaver = 0;
  int32_t m_switchWaitX = 0;
  int32_t m_switchWaitY = 0;
  int32_t m_switchTwoTapZone = 3;
  Direction m_switchDir = Direction::None;
  bool m_switchTwoTapEngaged = false;
  bool m_switchTwoTapArmed = false;
  bool m_relativeMoves = false;
  bool m_keyboardBroadcasting = false;
  bool m_lockedToComputer = false;
  bool m_defaultLockToComputer = false;
  bool m_disableLockToComputer = false;
  bool m_enableClipboard = true;
};
