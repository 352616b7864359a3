#pragma once
// The server's own computer seen through the same client interface as every
// remote computer, so that the server needs no special case while the cursor
// is on the server. Forwards every operation to the process's one
// brimlock::Computer; the input operations do nothing, because on the server
// keyboard and mouse come from this computer.
//
// Beyond the client interface it carries what only the capturing computer
// has: the active sides, system hot keys (for the hotkey rules), the toggle
// mask, capture on and off, nested fake-input phases, the jump zone, the
// cursor centre and the drag lock.
//
// Does not own the computer. Core thread only.
#include "server/BaseClientProxy.h"
#include "server/IHotKeyComputer.h"

#include <array>
#include <cstdint>
#include <string>

namespace brimlock {
class Computer;
}

class PrimaryClient : public BaseClientProxy, public brimlock::server::IHotKeyComputer
{
public:
  PrimaryClient(const std::string &name, brimlock::Computer *computer);
  ~PrimaryClient() override = default;

  // IComputer
  void *getEventTarget() const override;
  bool getClipboard(ClipboardID id, IClipboard *clipboard) const override;
  void getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const override;
  void getCursorPos(int32_t &x, int32_t &y) const override;

  // IClient: the cursor is warped to (x, y) unless the entry is only for the
  // screen saver.
  void enter(int32_t x, int32_t y, uint32_t seqNum, KeyModifierMask mask, bool forScreensaver) override;
  bool leave() override;
  // Written into the system clipboard only when the id is marked dirty.
  void setClipboard(ClipboardID id, const IClipboard *clipboard) override;
  void grabClipboard(ClipboardID id) override;
  void setClipboardDirty(ClipboardID id, bool dirty) override;
  void keyDown(KeyID, KeyModifierMask, KeyButton, const std::string &) override {}
  void keyRepeat(KeyID, KeyModifierMask, int32_t, KeyButton, const std::string &) override {}
  void keyUp(KeyID, KeyModifierMask, KeyButton) override {}
  void mouseDown(ButtonID) override {}
  void mouseUp(ButtonID) override {}
  void mouseMove(int32_t x, int32_t y) override;
  void mouseRelativeMove(int32_t, int32_t) override {}
  void mouseWheel(int32_t, int32_t) override {}
  void screensaver(bool) override {}
  void resetOptions() override;
  void setOptions(const std::vector<uint32_t> &options) override;

  // BaseClientProxy
  bool isPrimary() const override { return true; }
  void sendDragInfo(uint32_t, const char *, std::size_t) override {}
  void fileChunkSending(uint8_t, char *, std::size_t) override {}
  std::string getSecureInputApp() const override;
  // Only a log line: the server's own user sees the application anyway.
  void secureInputNotification(const std::string &app) const override;
  brimlock::IStream *getStream() const override { return nullptr; }

  // The sides with a neighbour (bit 1 << Direction each); only those act as
  // jump zones.
  virtual void reconfigure(uint32_t activeSides);
  uint32_t registerHotKey(KeyID key, KeyModifierMask mask) override;
  void unregisterHotKey(uint32_t id) override;
  // Read from the system at the moment of the call.
  virtual KeyModifierMask getToggleMask() const;
  virtual void enable();
  virtual void disable();

  // Nested: only the outermost pair reaches the computer.
  void fakeInputBegin();
  void fakeInputEnd();
  int32_t getJumpZoneSize() const;
  void getCursorCenter(int32_t &x, int32_t &y) const;
  // True while a held mouse button keeps the cursor here.
  bool isLockedToComputer() const;

private:
  brimlock::Computer *m_computer;
  std::array<bool, kClipboardEnd> m_clipboardDirty{};
  int32_t m_fakeInputCount = 0;
};
