#pragma once

#include "platform/macos/IOSXKeyResource.h"

#include <cstdint>

namespace brimlock::macos::sys {
struct KeyLayoutData;
}

// A key layout resource read from the Unicode key layout data of a keyboard input source. It
// does not own the data: the caller keeps the input source alive while the resource is used.
// Its tables are the layout's modifier combinations (the Carbon modifier mask shifted right by 8).
class OSXKeyLayoutResource : public IOSXKeyResource
{
public:
  OSXKeyLayoutResource(const brimlock::macos::sys::KeyLayoutData *layout, std::uint32_t keyboardType);

  bool isValid() const override;
  std::uint32_t getNumModifierCombinations() const override;
  std::uint32_t getNumTables() const override;
  std::uint32_t getNumButtons() const override;
  std::uint32_t getTableForModifier(std::uint32_t mask) const override;
  // The key the virtual key types in the table: a character, a key, the dead key of an accent
  // the key starts, or 0 (nothing, or more than one character).
  KeyID getKey(std::uint32_t table, std::uint32_t button) const override;

private:
  const brimlock::macos::sys::KeyLayoutData *m_layout;
  std::uint32_t m_keyboardType;
};
