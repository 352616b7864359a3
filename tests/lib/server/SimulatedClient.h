#pragma once

// A remote computer for tests of the server: a client of a chosen shape that
// records, as text, every call the server makes on it.

#include "protocol/Clipboard.h"
#include "server/BaseClientProxy.h"

#include <array>
#include <string>
#include <vector>

class SimulatedClient : public BaseClientProxy
{
public:
  SimulatedClient(const std::string &name, int32_t width = 1280, int32_t height = 800)
      : BaseClientProxy(name), m_width(width), m_height(height)
  {
  }
  ~SimulatedClient() override
  {
    if (m_deleted != nullptr) {
      *m_deleted = true;
    }
  }

  void *getEventTarget() const override { return const_cast<SimulatedClient *>(this); }
  bool getClipboard(ClipboardID id, IClipboard *clipboard) const override
  {
    return IClipboard::copy(clipboard, &m_clipboards[id]);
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

  void enter(int32_t x, int32_t y, uint32_t seqNum, KeyModifierMask mask, bool) override
  {
    m_lastSeqNum = seqNum;
    m_lastToggleMask = mask;
    record("enter " + std::to_string(x) + "," + std::to_string(y));
  }
  bool leave() override
  {
    record("leave");
    return m_canLeave;
  }
  void setClipboard(ClipboardID id, const IClipboard *clipboard) override
  {
    IClipboard::copy(&m_received[id], clipboard);
    record("setClipboard " + std::to_string(id));
  }
  void grabClipboard(ClipboardID id) override { record("grabClipboard " + std::to_string(id)); }
  void setClipboardDirty(ClipboardID id, bool dirty) override
  {
    record("dirty " + std::to_string(id) + (dirty ? " true" : " false"));
  }
  void keyDown(KeyID key, KeyModifierMask, KeyButton button, const std::string &lang) override
  {
    record("keyDown " + std::to_string(key) + " " + std::to_string(button) + " " + lang);
  }
  void keyRepeat(KeyID key, KeyModifierMask, int32_t count, KeyButton, const std::string &) override
  {
    record("keyRepeat " + std::to_string(key) + " " + std::to_string(count));
  }
  void keyUp(KeyID key, KeyModifierMask, KeyButton button) override
  {
    record("keyUp " + std::to_string(key) + " " + std::to_string(button));
  }
  void mouseDown(ButtonID button) override { record("mouseDown " + std::to_string(button)); }
  void mouseUp(ButtonID button) override { record("mouseUp " + std::to_string(button)); }
  void mouseMove(int32_t x, int32_t y) override
  {
    m_cursorX = x;
    m_cursorY = y;
    record("move " + std::to_string(x) + "," + std::to_string(y));
  }
  void mouseRelativeMove(int32_t dx, int32_t dy) override
  {
    record("relative " + std::to_string(dx) + "," + std::to_string(dy));
  }
  void mouseWheel(int32_t xDelta, int32_t yDelta) override
  {
    record("wheel " + std::to_string(xDelta) + "," + std::to_string(yDelta));
  }
  void screensaver(bool activate) override { record(activate ? "screensaver on" : "screensaver off"); }
  void resetOptions() override { record("resetOptions"); }
  void setOptions(const std::vector<uint32_t> &options) override
  {
    m_options = options;
    record("setOptions");
  }

  void sendDragInfo(uint32_t, const char *, std::size_t) override {}
  void fileChunkSending(uint8_t, char *, std::size_t) override {}
  std::string getSecureInputApp() const override { return {}; }
  void secureInputNotification(const std::string &app) const override
  {
    const_cast<SimulatedClient *>(this)->record("secureInput " + app);
  }
  brimlock::IStream *getStream() const override { return nullptr; }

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
  int32_t m_width;
  int32_t m_height;
  int32_t m_cursorX = 0;
  int32_t m_cursorY = 0;
  bool m_canLeave = true;
  uint32_t m_lastSeqNum = 0;
  KeyModifierMask m_lastToggleMask = 0;
  std::vector<uint32_t> m_options;
  std::array<Clipboard, 2> m_clipboards;
  std::array<Clipboard, 2> m_received;
  bool *m_deleted = nullptr;

private:
  void record(const std::string &call) { m_calls.push_back(call); }
  std::vector<std::string> m_calls;
};
