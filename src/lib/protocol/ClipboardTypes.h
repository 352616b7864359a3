#pragma once

// Clipboard numbers as the protocol and the computers name them.

#include <cstdint>

using ClipboardID = std::uint8_t;

static const ClipboardID kClipboardClipboard = 0;
static const ClipboardID kClipboardSelection = 1;
// The number of clipboards; every valid id is below it.
static const ClipboardID kClipboardEnd = 2;
