// Carbon hot keys of the simulated Mac: a key code and modifier pair can be held by one hot key.

#include "SimulatorState.h"
#include "platform/macos/sys/HotKeys.h"

#include <algorithm>

namespace brimlock::macos::sys {

OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyID hotKeyID,
                             std::uint32_t, EventHotKeyRef &hotKeyRef)
{
  standin::LockedState state;
  auto &hotKeys = state->system.hotKeys;
  if (state->system.hotKeysRefused) {
    return kParamErr;
  }
  const bool taken = std::any_of(hotKeys.begin(), hotKeys.end(), [&](const auto &hotKey) {
    return hotKey->keyCode == keyCode && hotKey->modifiers == modifiers;
  });
  if (taken) {
    return kEventHotKeyExistsErr;
  }
  hotKeys.push_back(std::make_unique<CarbonHotKey>(CarbonHotKey{keyCode, modifiers, hotKeyID}));
  hotKeyRef = hotKeys.back().get();
  return kNoErr;
}

OSStatus unregisterEventHotKey(EventHotKeyRef hotKeyRef)
{
  standin::LockedState state;
  auto &hotKeys = state->system.hotKeys;
  const auto found = std::find_if(hotKeys.begin(), hotKeys.end(),
                                  [&](const auto &hotKey) { return hotKey.get() == hotKeyRef; });
  if (found == hotKeys.end()) {
    return kParamErr;
  }
  hotKeys.erase(found);
  return kNoErr;
}

} // namespace brimlock::macos::sys

namespace brimlock::standin {

void SimulatedComputer::setHotKeysRefused(bool refused)
{
  LockedState()->system.hotKeysRefused = refused;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> SimulatedComputer::registeredHotKeys() const
{
  LockedState state;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
  for (const auto &hotKey : state->system.hotKeys) {
    keys.emplace_back(hotKey->keyCode, hotKey->modifiers);
  }
  return keys;
}

} // namespace brimlock::standin
