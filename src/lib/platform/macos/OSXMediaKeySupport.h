#pragma once

// Media keys as macOS carries them: system-defined events (type 14) of subtype 8 whose data1
// holds the key type (bits 16 to 31), the key state (bits 8 to 15, 0xA down, 0xB up) and the
// repeat flag (bit 0). They keep no state and may be called from the event-tap and core threads.

#include "computer/KeyTypes.h"
#include "platform/macos/sys/QuartzEvents.h"

// Whether a captured event is a media key of a known type.
bool isMediaKeyEvent(const brimlock::macos::sys::EventRef &event);
// The key (0 for a type without one), direction and repeat flag of a media key event; each output
// may be null. Always true.
bool getMediaKeyEventInfo(const brimlock::macos::sys::EventRef &event, KeyID *key, bool *down, bool *repeat);
// Posts the media key's press and release at the HID event tap. False, posting nothing, for a key
// that is no media key or when the events cannot be made.
bool fakeNativeMediaKey(KeyID key);
// The system's key type of a media key, -1 for any other key.
int convertKeyIDToNXKeyType(KeyID key);
