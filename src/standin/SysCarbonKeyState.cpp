// Carbon's view of the simulated keyboard.

#include "SimulatorState.h"
#include "platform/macos/sys/CarbonKeyState.h"

namespace brimlock::macos::sys {

std::uint32_t getCurrentKeyModifiers()
{
  return standin::LockedState()->carbonModifiers;
}

void getKeys(KeyBitmap &keys)
{
  keys.fill(0);
  standin::LockedState state;
  for (std::uint16_t key : state->keysDown) {
    if (key < 128) {
      keys[key / 8] |= static_cast<std::uint8_t>(1u << (key % 8));
    }
  }
}

} // namespace brimlock::macos::sys
