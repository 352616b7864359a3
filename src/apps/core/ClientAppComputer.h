#pragma once

#include "core/ServerAppComputer.h"

// The client mode's local computer while this program has no injecting back
// end for the machine it runs on: the same fixed display as the server mode's
// stand-in, on the client side. Motion the server sends moves its cursor; keys,
// buttons and wheel are dropped; it keeps the clipboards the server sends.
//
// Core thread only.
class ClientAppComputer : public ServerAppComputer
{
public:
  using ServerAppComputer::ServerAppComputer;

  int32_t getJumpZoneSize() const override { return 0; }
  void fakeMouseMove(int32_t x, int32_t y) override { warpCursor(x, y); }
  bool isPrimary() const override { return false; }
};
