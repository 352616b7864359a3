#pragma once

#include "computer/IPlatformComputer.h"

#include <array>

#include "protocol/Clipboard.h"

// The server mode's local computer while this program has no capturing back
// end for the machine it runs on: one display of a fixed size whose input is
// never captured, so the cursor stays on the server unless a hotkey action
// or a test moves it. The pointer can enter and leave it, it keeps the
// clipboards the server writes into it, and it reports no hot keys.
//
// Core thread only.
class ServerAppComputer : public IPlatformComputer
{
public:
  static constexpr int32_t kWidth = 1920;
  static constexpr int32_t kHeight = 1080;

  explicit ServerAppComputer(IEventQueue *events) : IPlatformComputer(events) {}

  // IComputer
  void *getEventTarget() const override;
  bool getClipboard(ClipboardID id, IClipboard *clipboard) const override;
  void getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const override;
  void getCursorPos(int32_t &x, int32_t &y) const override;

  // IPrimaryComputer
  void reconfigure(uint32_t activeSides) override { m_activeSides = activeSides; }
  uint32_t activeSides() override { return m_activeSides; }
  void warpCursor(int32_t x, int32_t y) override;
  uint32_t registerHotKey(KeyID, KeyModifierMask) override { return 0; }
  void unregisterHotKey(uint32_t) override {}
  void fakeInputBegin() override {}
  void fakeInputEnd() override {}
  int32_t getJumpZoneSize() const override { return 1; }
  bool isAnyMouseButtonDown(uint32_t &buttonID) const override;
  void getCursorCenter(int32_t &x, int32_t &y) const override;

  // ISecondaryComputer: the server injects nothing into its own computer.
  void fakeMouseButton(ButtonID, bool) override {}
  void fakeMouseMove(int32_t, int32_t) override {}
  void fakeMouseRelativeMove(int32_t, int32_t) const override {}
  void fakeMouseWheel(Coordinate) const override {}

  // IKeyState: no keyboard is read or typed on.
  void updateKeyMap() override {}
  void updateKeyState() override {}
  void setHalfDuplexMask(KeyModifierMask) override {}
  void fakeKeyDown(KeyID, KeyModifierMask, KeyButton, const std::string &) override {}
  bool fakeKeyRepeat(KeyID, KeyModifierMask, int32_t, KeyButton, const std::string &) override
  {
    return false;
  }
  bool fakeKeyUp(KeyButton) override { return false; }
  void fakeAllKeysUp() override {}
  bool fakeCtrlAltDel() override { return false; }
  bool isKeyDown(KeyButton) const override { return false; }
  KeyModifierMask getActiveModifiers() const override { return 0; }
  KeyModifierMask pollActiveModifiers() const override { return 0; }
  int32_t pollActiveGroup() const override { return 0; }
  void pollPressedKeys(KeyButtonSet &) const override {}

  // IPlatformComputer
  void enable() override {}
  void disable() override {}
  void enter() override {}
  bool canLeave() override { return true; }
  void leave() override {}
  bool setClipboard(ClipboardID id, const IClipboard *clipboard) override;
  void checkClipboards() override {}
  void openScreensaver(bool) override {}
  void closeScreensaver() override {}
  void screensaver(bool) override {}
  void resetOptions() override {}
  void setOptions(const OptionsList &) override {}
  void setSequenceNumber(uint32_t) override {}
  std::string getSecureInputApp() const override { return {}; }
  bool isPrimary() const override { return true; }
  void handleSystemEvent(const Event &) override {}

private:
  std::array<Clipboard, kClipboardEnd> m_clipboards;
  uint32_t m_activeSides = 0;
  int32_t m_x = kWidth / 2;
  int32_t m_y = kHeight / 2;
};
