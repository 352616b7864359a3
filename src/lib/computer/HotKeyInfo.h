#pragma once

// The record of the hot-key events (PrimaryHotKeyDown, PrimaryHotKeyUp): the
// id that registering the hot key returned. Exposed as IPrimaryComputer::HotKeyInfo.
// The record is a plain block of the C heap, made by alloc and released with
// free() by the event queue after dispatch (or by whoever keeps it).

#include <cstdint>

struct HotKeyInfo
{
  static HotKeyInfo *alloc(std::uint32_t id);

  std::uint32_t m_id;
};
