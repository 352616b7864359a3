#pragma once

#include "computer/ButtonInfo.h"
#include "computer/HotKeyInfo.h"
#include "computer/KeyTypes.h"
#include "computer/MotionInfo.h"
#include "computer/WheelInfo.h"

#include <cstdint>

// The capturing side of a computer, used on the server.
class IPrimaryComputer
{
public:
  using ButtonInfo = ::ButtonInfo;
  using MotionInfo = ::MotionInfo;
  using WheelInfo = ::WheelInfo;
  using HotKeyInfo = ::HotKeyInfo;

  virtual ~IPrimaryComputer() = default;

  // Which display edges lead to another computer: 0x02 left, 0x04 right, 0x08 top, 0x10 bottom.
  virtual void reconfigure(uint32_t activeSides) = 0;
  // The mask last given to reconfigure.
  virtual uint32_t activeSides() = 0;
  virtual void warpCursor(int32_t x, int32_t y) = 0;
  // Registers a system-wide hot key; the id is what its hot-key events carry.
  virtual uint32_t registerHotKey(KeyID key, KeyModifierMask mask) = 0;
  virtual void unregisterHotKey(uint32_t id) = 0;
  // Bracket a key sequence synthesized by the input filter.
  virtual void fakeInputBegin() = 0;
  virtual void fakeInputEnd() = 0;
  // Width in pixels of the zone at a display edge in which the pointer leaves.
  virtual int32_t getJumpZoneSize() const = 0;
  // True while a mouse button is held; buttonID names it.
  virtual bool isAnyMouseButtonDown(uint32_t &buttonID) const = 0;
  virtual void getCursorCenter(int32_t &x, int32_t &y) const = 0;
};
