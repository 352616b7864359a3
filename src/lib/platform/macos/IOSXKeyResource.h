#pragma once

#include "computer/KeyTypes.h"

#include <cstdint>

// Which key id a virtual key (0 to 127, not a KeyButton) produces in one modifier table of a
// keyboard layout, and the conversions from the platform's characters to key ids that the key
// state also uses for captured keys.
class IOSXKeyResource
{
public:
  virtual ~IOSXKeyResource() = default;

  virtual bool isValid() const = 0;
  virtual std::uint32_t getNumModifierCombinations() const = 0;
  virtual std::uint32_t getNumTables() const = 0;
  virtual std::uint32_t getNumButtons() const = 0;
  virtual std::uint32_t getTableForModifier(std::uint32_t mask) const = 0;
  virtual KeyID getKey(std::uint32_t table, std::uint32_t button) const = 0;

  // A UTF-16 unit as a key id: the control characters that are keys become those keys, the
  // other control characters no key, everything from 32 up the unit itself.
  static KeyID unicharToKeyID(char16_t unit);
  // A character of the layout's 8-bit character set as a key id; bytes from 128 up are decoded
  // in the character set named by the current input source's first language.
  static KeyID getKeyID(std::uint8_t character);
};
