#pragma once

// The record of the mouse-button events (PrimaryButtonDown, PrimaryButtonUp),
// exposed as IPrimaryComputer::ButtonInfo.
// The record is a plain block of the C heap, made by alloc and released with
// free() by the event queue after dispatch (or by whoever keeps it).

#include "computer/KeyTypes.h"
#include "computer/MouseTypes.h"

#include <cstdint>

struct ButtonInfo
{
  static ButtonInfo *alloc(ButtonID button, KeyModifierMask mask);
  static ButtonInfo *alloc(const ButtonInfo &other);
  // Compares the button and the mask only.
  static bool equal(const ButtonInfo *a, const ButtonInfo *b);

  ButtonID m_button;
  KeyModifierMask m_mask;
};
