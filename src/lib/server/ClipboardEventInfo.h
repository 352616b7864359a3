#pragma once
// The data of ClipboardGrabbed and ClipboardChanged: an 8-byte record made
// with malloc (the event queue frees it after dispatch).
#include "protocol/ClipboardTypes.h"

#include <cstdint>

struct ClipboardEventInfo
{
  ClipboardID m_id;
  uint32_t m_sequenceNumber;
};

static_assert(sizeof(ClipboardEventInfo) == 8, "the record is read as id at byte 0, sequence at byte 4");
