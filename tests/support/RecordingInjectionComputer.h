#pragma once

// A client-side (injecting) platform back end for tests: every call that
// reaches it is kept as one line of text with its values, in order, so a test
// can compare what a client injected with what it should have. Its shape is
// 1920x1080 at the origin and its cursor at (10, 20) unless the test says
// otherwise. Header-only: links against the computer library of the program
// using it. One thread uses it (the core thread of the test).

#include "computer/IPlatformComputer.h"
#include "protocol/IClipboard.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class RecordingInjectionComputer : public IPlatformComputer
{
public:
  explicit RecordingInjectionComputer(IEventQueue *events) : IPlatformComputer(events) {}

  // The lines recorded since the last call.
  std::vector<std::string> takeCalls() { return std::exchange(m_calls, {}); }
  const std::vector<std::string> &calls() const { return m_calls; }

  // IComputer
  void *getEventTarget() const override { return const_cast<RecordingInjectionComputer *>(this); }
  bool getClipboard(ClipboardID id, IClipboard *clipboard) const override
  {
    if (id != 0 || m_clipboardText.empty()) {
      return false;
    }
    clipboard->open(m_clipboardTime);
    clipboard->add(IClipboard::kText, m_clipboardText);
    clipboard->close();
    return true;
  }
  void getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const override
  {
    x = 0;
    y = 0;
    width = m_width;
    height = m_height;
  }
  void getCursorPos(int32_t &x, int32_t &y) const override
  {
    x = m_cursorX;
    y = m_cursorY;
  }

  // IPrimaryComputer: a client captures nothing.
  void reconfigure(uint32_t) override {}
  uint32_t activeSides() override { return 0; }
  void warpCursor(int32_t x, int32_t y) override { record("warpCursor %d,%d", x, y); }
  uint32_t registerHotKey(KeyID, KeyModifierMask) override { return 0; }
  void unregisterHotKey(uint32_t) override {}
  void fakeInputBegin() override {}
  void fakeInputEnd() override {}
  int32_t getJumpZoneSize() const override { return 0; }
  bool isAnyMouseButtonDown(uint32_t &buttonID) const override
  {
    buttonID = 0;
    return false;
  }
  void getCursorCenter(int32_t &x, int32_t &y) const override
  {
    x = m_width / 2;
    y = m_height / 2;
  }

  // ISecondaryComputer
  void fakeMouseButton(ButtonID id, bool press) override
  {
    record(press ? "mouseDown %d" : "mouseUp %d", id);
  }
  void fakeMouseMove(int32_t x, int32_t y) override
  {
    m_cursorX = x;
    m_cursorY = y;
    record("mouseMove %d,%d", x, y);
  }
  void fakeMouseRelativeMove(int32_t dx, int32_t dy) const override
  {
    m_cursorX += dx;
    m_cursorY += dy;
    record("mouseRelativeMove %d,%d", dx, dy);
  }
  void fakeMouseWheel(Coordinate delta) const override { record("mouseWheel %d,%d", delta.x, delta.y); }

  // IKeyState
  void updateKeyMap() override {}
  void updateKeyState() override {}
  void setHalfDuplexMask(KeyModifierMask) override {}
  void fakeKeyDown(KeyID id, KeyModifierMask mask, KeyButton button, const std::string &language) override
  {
    record("keyDown id=0x%04x mask=0x%04x button=%d lang=%s", id, mask, button, language.c_str());
  }
  bool fakeKeyRepeat(KeyID id, KeyModifierMask mask, int32_t count, KeyButton button,
                     const std::string &language) override
  {
    record("keyRepeat id=0x%04x mask=0x%04x count=%d button=%d lang=%s", id, mask, count, button,
           language.c_str());
    return true;
  }
  bool fakeKeyUp(KeyButton button) override
  {
    record("keyUp button=%d", button);
    return true;
  }
  void fakeAllKeysUp() override {}
  bool fakeCtrlAltDel() override { return false; }
  bool fakeMediaKey(KeyID) override { return false; }
  bool isKeyDown(KeyButton) const override { return false; }
  KeyModifierMask getActiveModifiers() const override { return 0; }
  KeyModifierMask pollActiveModifiers() const override { return 0; }
  int32_t pollActiveGroup() const override { return 0; }
  void pollPressedKeys(KeyButtonSet &) const override {}

  // IPlatformComputer
  void enable() override { record("enable"); }
  void disable() override { record("disable"); }
  void enter() override { record("enter"); }
  bool canLeave() override { return true; }
  void leave() override { record("leave"); }
  bool setClipboard(ClipboardID id, const IClipboard *clipboard) override
  {
    if (clipboard == nullptr) {
      record("grabClipboard %d", id);
    } else {
      clipboard->open(0);
      record("setClipboard %d %s", id, clipboard->get(IClipboard::kText).c_str());
      clipboard->close();
    }
    return true;
  }
  void checkClipboards() override {}
  void openScreensaver(bool) override {}
  void closeScreensaver() override {}
  void screensaver(bool activate) override { record("screensaver %d", activate ? 1 : 0); }
  void resetOptions() override { record("resetOptions"); }
  void setOptions(const OptionsList &options) override
  {
    record("setOptions %d", static_cast<int>(options.size()));
  }
  void setSequenceNumber(uint32_t) override {}
  std::string getSecureInputApp() const override { return {}; }
  bool isPrimary() const override { return false; }
  void handleSystemEvent(const Event &) override {}

  int32_t m_width = 1920;
  int32_t m_height = 1080;
  mutable int32_t m_cursorX = 10;
  mutable int32_t m_cursorY = 20;
  // The text of clipboard 0 that the computer reports; none when empty.
  std::string m_clipboardText;
  IClipboard::Time m_clipboardTime = 1;

private:
  void record(const char *text) const { m_calls.emplace_back(text); }
  template <typename... Args> void record(const char *format, Args... args) const
  {
    char line[256];
    std::snprintf(line, sizeof(line), format, args...);
    m_calls.emplace_back(line);
  }

  mutable std::vector<std::string> m_calls;
};
