#pragma once

#include "computer/IComputer.h"
#include "computer/IKeyState.h"
#include "computer/IPrimaryComputer.h"
#include "computer/ISecondaryComputer.h"

#include <cstdint>
#include <string>
#include <vector>

class Event;

// A platform back end: the capturing, injecting and keyboard sides of the
// local computer, with its life cycle, clipboard, screen saver and options.
// brimlock::Computer is the only object that holds one.
class IPlatformComputer : public IComputer,
                          public IPrimaryComputer,
                          public ISecondaryComputer,
                          public IKeyState
{
public:
  // Option code and value, alternating, as the options message carries them.
  using OptionsList = std::vector<uint32_t>;

  explicit IPlatformComputer(IEventQueue *events) : IKeyState(events) {}

  // Starts capturing (server) or makes injection possible (client); disable reverses it.
  virtual void enable() = 0;
  virtual void disable() = 0;
  // The pointer has entered this computer.
  virtual void enter() = 0;
  // Whether the pointer may leave now.
  virtual bool canLeave() = 0;
  // The pointer has left this computer.
  virtual void leave() = 0;
  // Takes a copy of the source as the computer's clipboard; a null source only
  // takes ownership of the clipboard.
  virtual bool setClipboard(ClipboardID id, const IClipboard *clipboard) = 0;
  // Polls the system clipboard and reports a change of owner.
  virtual void checkClipboards() = 0;
  // With notify false also keeps the system screen saver off until closeScreensaver.
  virtual void openScreensaver(bool notify) = 0;
  virtual void closeScreensaver() = 0;
  virtual void screensaver(bool activate) = 0;
  virtual void resetOptions() = 0;
  virtual void setOptions(const OptionsList &options) = 0;
  // The clipboard sequence number of the current entry.
  virtual void setSequenceNumber(uint32_t sequenceNumber) = 0;
  // The application holding secure keyboard input, empty if none.
  virtual std::string getSecureInputApp() const = 0;
  // True on the server.
  virtual bool isPrimary() const = 0;
  bool fakeMediaKey(KeyID) override { return false; }
  // An event of type System from the platform's event buffer.
  virtual void handleSystemEvent(const Event &event) = 0;
};
