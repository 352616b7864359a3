#pragma once

#include "protocol/ClipboardTypes.h"

#include <cstdint>

class IClipboard;

// What every computer offers: the local one and, on the server, the proxies of
// the connected clients.
class IComputer
{
public:
  virtual ~IComputer() = default;

  // The target under which this computer's events are posted and handled.
  virtual void *getEventTarget() const = 0;
  // Copies the computer's clipboard of that id into the destination; true on success.
  virtual bool getClipboard(ClipboardID id, IClipboard *clipboard) const = 0;
  // The rectangle covered by the computer's displays, in global pointer coordinates.
  virtual void getShape(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const = 0;
  virtual void getCursorPos(int32_t &x, int32_t &y) const = 0;
};
