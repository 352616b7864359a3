#pragma once

// The record of the pointer-motion events: PrimaryMotionOnPrimary (absolute
// position on the server's display) and PrimaryMotionOnSecondary (relative
// motion while a client is active). Exposed as IPrimaryComputer::MotionInfo.
// The record is a plain block of the C heap, made by alloc and released with
// free() by the event queue after dispatch (or by whoever keeps it).

#include <cstdint>

struct MotionInfo
{
  static MotionInfo *alloc(std::int32_t x, std::int32_t y);

  std::int32_t m_x;
  std::int32_t m_y;
};
