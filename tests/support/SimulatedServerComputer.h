#pragma once

// The server's own computer for tests of the server: a capturing back end
// with a display of a chosen shape, a jump zone of 1, and the state the
// server reads (toggle keys, held buttons, a refusal to leave, the secure
// input holder, clipboards). It records the calls that show what the server
// did to its own computer.

#include "computer/IPlatformComputer.h"
#include "protocol/Clipboard.h"

#include <array>
#include <string>
#include <vector>

class SimulatedServerComputer : public IPlatformComputer
{
public:
  explicit SimulatedServerComputer(IEventQueue *events) : IPlatformComputer(events) {}

  // IComputer
  void *getEventTarget() const override { return const_cast<SimulatedServerComputer *>(this); }
  bool getClipboard(ClipboardID id, IClipboard *clipboard) const override
  {
    IClipboard::copy(clipboard, &m_clipboards[id]);
    return true;
  }
  void getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const override
  {
    x = m_x;
    y = m_y;
    width = m_width;
    height = m_height;
  }
  void getCursorPos(int32_t &x, int32_t &y) const override
  {
    x = m_cursorX;
    y = m_cursorY;
  }

  // IPrimaryComputer
  void reconfigure(uint32_t activeSides) override { m_activeSides = activeSides; }
  uint32_t activeSides() override { return m_activeSides; }
  void warpCursor(int32_t x, int32_t y) override
  {
    m_cursorX = x;
    m_cursorY = y;
    record("warp " + std::to_string(x) + "," + std::to_string(y));
  }
  uint32_t registerHotKey(KeyID, KeyModifierMask) override { return ++m_lastHotKey; }
  void unregisterHotKey(uint32_t) override {}
  void fakeInputBegin() override { record("fakeInputBegin"); }
  void fakeInputEnd() override { record("fakeInputEnd"); }
  int32_t getJumpZoneSize() const override { return 1; }
  bool isAnyMouseButtonDown(uint32_t &buttonID) const override
  {
    buttonID = m_buttonDown;
    return m_buttonDown != 0;
  }
  void getCursorCenter(int32_t &x, int32_t &y) const override
  {
    x = m_x + m_width / 2;
    y = m_y + m_height / 2;
  }

  // ISecondaryComputer: the server's computer injects nothing.
  void fakeMouseButton(ButtonID, bool) override {}
  void fakeMouseMove(int32_t, int32_t) override {}
  void fakeMouseRelativeMove(int32_t, int32_t) const override {}
  void fakeMouseWheel(Coordinate) const override {}

  // IKeyState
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
  KeyModifierMask getActiveModifiers() const override { return m_toggleMask; }
  KeyModifierMask pollActiveModifiers() const override { return m_toggleMask; }
  int32_t pollActiveGroup() const override { return 0; }
  void pollPressedKeys(KeyButtonSet &) const override {}

  // IPlatformComputer
  void enable() override { record("enable"); }
  void disable() override { record("disable"); }
  void enter() override { record("enter"); }
  bool canLeave() override { return m_canLeave; }
  void leave() override { record("leave"); }
  bool setClipboard(ClipboardID id, const IClipboard *clipboard) override
  {
    if (clipboard != nullptr) {
      IClipboard::copy(&m_clipboards[id], clipboard);
    }
    record("setClipboard " + std::to_string(id) + (clipboard == nullptr ? " grab" : " data"));
    return true;
  }
  void checkClipboards() override {}
  void openScreensaver(bool) override {}
  void closeScreensaver() override {}
  void screensaver(bool) override {}
  void resetOptions() override {}
  void setOptions(const OptionsList &) override {}
  void setSequenceNumber(uint32_t sequenceNumber) override { m_sequenceNumber = sequenceNumber; }
  std::string getSecureInputApp() const override { return m_secureInputApp; }
  bool isPrimary() const override { return true; }
  void handleSystemEvent(const Event &) override {}

  // Puts text into the system clipboard of that id.
  void setText(ClipboardID id, const std::string &text)
  {
    Clipboard &clipboard = m_clipboards[id];
    clipboard.open(0);
    clipboard.empty();
    clipboard.add(IClipboard::kText, text);
    clipboard.close();
  }

  std::vector<std::string> takeCalls()
  {
    std::vector<std::string> calls;
    calls.swap(m_calls);
    return calls;
  }

  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_width = 1920;
  int32_t m_height = 1080;
  int32_t m_cursorX = 0;
  int32_t m_cursorY = 0;
  uint32_t m_activeSides = 0;
  uint32_t m_buttonDown = 0;
  uint32_t m_sequenceNumber = 0;
  KeyModifierMask m_toggleMask = 0;
  bool m_canLeave = true;
  std::string m_secureInputApp;
  std::array<Clipboard, 2> m_clipboards;

private:
  void record(const std::string &call) { m_calls.push_back(call); }
  std::vector<std::string> m_calls;
  uint32_t m_lastHotKey = 0;
};
