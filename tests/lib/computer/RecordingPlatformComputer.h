#pragma once

#include "RecordingKeyState.h"

#include "computer/PlatformComputer.h"

#include <string>
#include <vector>

// A platform back end that records, in order, every call that changes
// something, and whose keyboard is a RecordingKeyState. Its key-state calls
// are recorded by that key state (m_keyState.m_calls) and here alike.
class RecordingPlatformComputer : public PlatformComputer
{
public:
  RecordingPlatformComputer(IEventQueue *events, bool primary)
      : PlatformComputer(events), m_keyState(events), m_primary(primary)
  {
  }

  // IComputer
  void *getEventTarget() const override { return const_cast<RecordingPlatformComputer *>(this); }
  bool getClipboard(ClipboardID, IClipboard *) const override { return false; }
  void getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const override
  {
    x = 0;
    y = 0;
    width = 1920;
    height = 1080;
  }
  void getCursorPos(int32_t &x, int32_t &y) const override
  {
    x = 10;
    y = 20;
  }

  // IPrimaryComputer
  void reconfigure(uint32_t) override { record("reconfigure"); }
  uint32_t activeSides() override { return 0; }
  void warpCursor(int32_t, int32_t) override { record("warpCursor"); }
  uint32_t registerHotKey(KeyID, KeyModifierMask) override { return 1; }
  void unregisterHotKey(uint32_t) override {}
  void fakeInputBegin() override {}
  void fakeInputEnd() override {}
  int32_t getJumpZoneSize() const override { return 1; }
  bool isAnyMouseButtonDown(uint32_t &buttonID) const override
  {
    buttonID = m_buttonDown;
    return m_buttonDown != 0;
  }
  void getCursorCenter(int32_t &x, int32_t &y) const override
  {
    x = 960;
    y = 540;
  }

  // ISecondaryComputer
  void fakeMouseButton(ButtonID id, bool press) override
  {
    record((press ? "mouseDown " : "mouseUp ") + std::to_string(id));
  }
  void fakeMouseMove(int32_t, int32_t) override { record("mouseMove"); }
  void fakeMouseRelativeMove(int32_t, int32_t) const override {}
  void fakeMouseWheel(Coordinate delta) const override { m_lastWheel = delta; }

  // IPlatformComputer
  void enable() override { record("enable"); }
  void disable() override { record("disable"); }
  void enter() override { record("enter"); }
  bool canLeave() override { return m_canLeave; }
  void leave() override { record("leave"); }
  bool setClipboard(ClipboardID id, const IClipboard *clipboard) override
  {
    record(std::string("setClipboard ") + std::to_string(id) + (clipboard == nullptr ? " none" : " data"));
    return true;
  }
  void checkClipboards() override { record("checkClipboards"); }
  void openScreensaver(bool notify) override
  {
    record(notify ? "openScreensaver notify" : "openScreensaver");
  }
  void closeScreensaver() override { record("closeScreensaver"); }
  void screensaver(bool) override { record("screensaver"); }
  void resetOptions() override { record("resetOptions"); }
  void setOptions(const OptionsList &options) override
  {
    record("setOptions");
    m_options = options;
  }
  void setSequenceNumber(uint32_t) override {}
  std::string getSecureInputApp() const override { return {}; }
  bool isPrimary() const override { return m_primary; }
  void handleSystemEvent(const Event &) override {}

  // Key-state calls that matter to the order of a switch.
  void updateKeyState() override
  {
    record("updateKeyState");
    PlatformComputer::updateKeyState();
  }
  void fakeAllKeysUp() override
  {
    record("fakeAllKeysUp");
    PlatformComputer::fakeAllKeysUp();
  }
  void setHalfDuplexMask(KeyModifierMask mask) override
  {
    m_halfDuplexMasks.push_back(mask);
    PlatformComputer::setHalfDuplexMask(mask);
  }

  // PlatformComputer
  void updateButtons() override { record("updateButtons"); }
  IKeyState *getKeyState() const override { return &m_keyState; }

  std::vector<std::string> takeCalls() { return std::exchange(m_calls, {}); }

  mutable RecordingKeyState m_keyState;
  bool m_primary;
  bool m_canLeave = true;
  uint32_t m_buttonDown = 0;
  mutable Coordinate m_lastWheel;
  OptionsList m_options;
  std::vector<KeyModifierMask> m_halfDuplexMasks;
  // Set by the test to learn when the back end is gone.
  bool *m_destroyed = nullptr;

  ~RecordingPlatformComputer() override
  {
    if (m_destroyed != nullptr) {
      *m_destroyed = true;
    }
  }

private:
  void record(const std::string &call) { m_calls.push_back(call); }
  std::vector<std::string> m_calls;
};
