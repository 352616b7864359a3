#pragma once
// The one vocabulary in which the server drives a computer of its layout: its
// own computer and every connected client alike. Whoever implements it turns
// each call into local input or into messages on a client's connection.
//
// Used on the core thread only.
#include "computer/IComputer.h"
#include "computer/KeyTypes.h"
#include "computer/MouseTypes.h"
#include "protocol/ClipboardTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class IClipboard;

class IClient : public IComputer
{
public:
  // The cursor enters at (x, y); seqNum is the server's switch counter, mask
  // the toggle-key state to adopt; forScreensaver is set when the entry
  // happens only because the screen saver started.
  virtual void enter(int32_t x, int32_t y, uint32_t seqNum, KeyModifierMask mask, bool forScreensaver) = 0;
  // False when the computer cannot be left now.
  virtual bool leave() = 0;
  virtual void setClipboard(ClipboardID id, const IClipboard *clipboard) = 0;
  virtual void grabClipboard(ClipboardID id) = 0;
  virtual void setClipboardDirty(ClipboardID id, bool dirty) = 0;
  // lang is the code of the server's keyboard language at the time of the key.
  virtual void keyDown(KeyID key, KeyModifierMask mask, KeyButton button, const std::string &lang) = 0;
  virtual void keyRepeat(KeyID key, KeyModifierMask mask, int32_t count, KeyButton button,
                         const std::string &lang) = 0;
  virtual void keyUp(KeyID key, KeyModifierMask mask, KeyButton button) = 0;
  virtual void mouseDown(ButtonID button) = 0;
  virtual void mouseUp(ButtonID button) = 0;
  virtual void mouseMove(int32_t x, int32_t y) = 0;
  virtual void mouseRelativeMove(int32_t dx, int32_t dy) = 0;
  // 120 units per detent.
  virtual void mouseWheel(int32_t xDelta, int32_t yDelta) = 0;
  virtual void screensaver(bool activate) = 0;
  virtual void resetOptions() = 0;
  // Consecutive pairs of option code and value.
  virtual void setOptions(const std::vector<uint32_t> &options) = 0;
  virtual std::string getName() const = 0;
};
