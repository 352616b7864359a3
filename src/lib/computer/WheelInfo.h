#pragma once

// The record of the PrimaryWheel event, in the units the capturing back end
// produces. Exposed as IPrimaryComputer::WheelInfo.
// The record is a plain block of the C heap, made by alloc and released with
// free() by the event queue after dispatch (or by whoever keeps it).

#include <cstdint>

struct WheelInfo
{
  static WheelInfo *alloc(std::int32_t xDelta, std::int32_t yDelta);

  std::int32_t m_xDelta;
  std::int32_t m_yDelta;
};
