#pragma once

// The scalar types that name keys, modifiers and physical keys, and the key
// values that the keyboard logic gives a meaning of its own. These values
// also travel in protocol messages and in the server's hotkey rules.

#include <cstdint>

// What a key produces: 0 is no key; values outside 0xE000..0xEFFF are the
// Unicode code point typed; 0xE000..0xEFFF are special keys (0xEFxx keyboard
// keys, 0xEExx further keys and planner pseudo keys, 0xE0xx media keys).
using KeyID = std::uint32_t;

// A set of modifiers, one bit each. Only bit positions 0 to 15 matter.
using KeyModifierMask = std::uint32_t;

// A physical key of the local keyboard as the platform back end numbers it.
// Only the low nine bits are significant.
using KeyButton = std::uint16_t;

static const KeyID kKeyNone = 0;

// Modifier bits.
static const KeyModifierMask KeyModifierShift = 0x0001;
static const KeyModifierMask KeyModifierControl = 0x0002;
static const KeyModifierMask KeyModifierAlt = 0x0004;
static const KeyModifierMask KeyModifierMeta = 0x0008;
static const KeyModifierMask KeyModifierSuper = 0x0010;
static const KeyModifierMask KeyModifierAltGr = 0x0020;
static const KeyModifierMask KeyModifierCapsLock = 0x1000;
static const KeyModifierMask KeyModifierNumLock = 0x2000;
static const KeyModifierMask KeyModifierScrollLock = 0x4000;
// The bit positions the keyboard logic looks at.
static const int kKeyModifierNumBits = 16;

// Every table indexed by a button has this many slots; every use of a button
// masks it with kButtonMask first.
static const std::uint32_t kNumButtons = 512;
static const KeyButton kButtonMask = 0x01FF;
static const KeyButton kKeyButtonNone = 0;

// Dead keys: the combining diacritical marks, and the compose key.
static const KeyID kKeyDeadFirst = 0x0300;
static const KeyID kKeyDeadLast = 0x036F;
static const KeyID kKeyCompose = 0xEF20;

// Planner pseudo keys.
static const KeyID kKeySetModifiers = 0xEE06;
static const KeyID kKeyClearModifiers = 0xEE07;
static const KeyID kKeyNextGroup = 0xEE08;
static const KeyID kKeyPrevGroup = 0xEE0A;

// Modifier keys.
static const KeyID kKeyShift_L = 0xEFE1;
static const KeyID kKeyShift_R = 0xEFE2;
static const KeyID kKeyControl_L = 0xEFE3;
static const KeyID kKeyControl_R = 0xEFE4;
static const KeyID kKeyCapsLock = 0xEFE5;
static const KeyID kKeyShiftLock = 0xEFE6;
static const KeyID kKeyMeta_L = 0xEFE7;
static const KeyID kKeyMeta_R = 0xEFE8;
static const KeyID kKeyAlt_L = 0xEFE9;
static const KeyID kKeyAlt_R = 0xEFEA;
static const KeyID kKeySuper_L = 0xEFEB;
static const KeyID kKeySuper_R = 0xEFEC;
static const KeyID kKeyAltGr = 0xEF7E;
static const KeyID kKeyNumLock = 0xEF7F;
static const KeyID kKeyScrollLock = 0xEF14;

// Keys that the key state emulates as media keys when no layout types them.
static const KeyID kKeyAudioMute = 0xE0AD;
static const KeyID kKeyAudioDown = 0xE0AE;
static const KeyID kKeyAudioUp = 0xE0AF;
static const KeyID kKeyAudioNext = 0xE0B0;
static const KeyID kKeyAudioPrev = 0xE0B1;
static const KeyID kKeyAudioPlay = 0xE0B3;
static const KeyID kKeyBrightnessDown = 0xE0B8;
static const KeyID kKeyBrightnessUp = 0xE0B9;

// With Control and Alt, asks the computer for the secure-attention sequence.
static const KeyID kKeyDelete = 0xEFFF;

// True for the combining diacritical marks and the compose key.
inline bool isDeadKey(KeyID key)
{
  return (key >= kKeyDeadFirst && key <= kKeyDeadLast) || key == kKeyCompose;
}
