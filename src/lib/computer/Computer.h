#pragma once

#include "computer/IComputer.h"
#include "computer/IPlatformComputer.h"

#include <QString>

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

class IEventQueue;

namespace brimlock {

// The one object through which the server and the client use the local
// computer. It owns the platform back end, keeps whether it is enabled and
// whether the pointer is here, applies the rules that do not depend on the
// platform (key refresh or release when the pointer leaves, Ctrl+Alt+Delete,
// the enter and exit commands, the half-duplex options) and forwards the rest.
// All its operations run on the core thread.
class Computer : public IComputer
{
public:
  using OptionsList = IPlatformComputer::OptionsList;

  Computer(std::unique_ptr<IPlatformComputer> computer, IEventQueue *events);
  Computer(const Computer &) = delete;
  Computer &operator=(const Computer &) = delete;
  // Disables a still enabled computer without running the enter or exit command.
  ~Computer() override;

  void enable();
  // Brings the pointer home and stops the back end; does nothing when not enabled.
  // A client also releases every key and button it injected that is still down,
  // whether the pointer is here or not.
  void disable();
  // The pointer arrives; the toggle mask the server sends with it has no effect here.
  void enter(KeyModifierMask toggleMask);
  // The pointer leaves; false when the back end refuses. A client releases
  // every key and button it injected that is still down.
  bool leave();
  bool isOnComputer() const { return m_entered; }
  // True while a held mouse button keeps the pointer here.
  bool isLockedToComputer() const;
  // 0 on a client.
  int32_t getJumpZoneSize() const;

  // Capture side (server).
  void reconfigure(uint32_t activeSides);
  void warpCursor(int32_t x, int32_t y);
  uint32_t registerHotKey(KeyID key, KeyModifierMask mask);
  void unregisterHotKey(uint32_t id);
  void fakeInputBegin();
  void fakeInputEnd();
  void getCursorCenter(int32_t &x, int32_t &y) const;

  // Injection (client).
  void keyDown(KeyID id, KeyModifierMask mask, KeyButton button, const std::string &language);
  void keyRepeat(KeyID id, KeyModifierMask mask, int32_t count, KeyButton button,
                 const std::string &language);
  void keyUp(KeyID id, KeyModifierMask mask, KeyButton button);
  void mouseDown(ButtonID button);
  void mouseUp(ButtonID button);
  void mouseMove(int32_t x, int32_t y);
  void mouseRelativeMove(int32_t dx, int32_t dy);
  void mouseWheel(int32_t xDelta, int32_t yDelta);

  // Clipboard, screen saver, options.
  void setClipboard(ClipboardID id, const IClipboard *clipboard);
  // Makes the local clipboard the current one, without data.
  void grabClipboard(ClipboardID id);
  void setSequenceNumber(uint32_t sequenceNumber);
  void screensaver(bool activate);
  void resetOptions();
  void setOptions(const OptionsList &options);

  KeyModifierMask getActiveModifiers() const;
  KeyModifierMask pollActiveModifiers() const;
  std::string getSecureInputApp() const;

  // IComputer: the event target is the back end itself.
  void *getEventTarget() const override;
  bool getClipboard(ClipboardID id, IClipboard *clipboard) const override;
  void getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const override;
  void getCursorPos(int32_t &x, int32_t &y) const override;

private:
  // The steps of disable, enter and leave; commands run only when asked.
  void disableComputer(bool runCommands);
  void enterComputer(bool runCommand);
  bool leaveComputer(bool runCommand);
  // Runs the configured command when its enable key is set. Only the program
  // is logged: its arguments may hold anything.
  static void runCommand(const QString &enableKey, const QString &commandKey, const char *which);
  // Client side: lets go of every injected key and mouse button still down.
  void releaseInjectedInput();

  std::unique_ptr<IPlatformComputer> m_computer;
  const bool m_isPrimary;
  bool m_enabled = false;
  bool m_entered;
  KeyModifierMask m_halfDuplexMask = 0;
  // The mouse buttons injected down and not yet up (client side).
  std::bitset<256> m_buttonsDown;
  IEventQueue *m_events;
};

} // namespace brimlock
