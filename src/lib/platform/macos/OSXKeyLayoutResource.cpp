#include "platform/macos/OSXKeyLayoutResource.h"

#include "computer/KeyMap.h"
#include "platform/macos/sys/InputSources.h"

namespace sys = brimlock::macos::sys;

namespace {

constexpr std::uint32_t kNumCombinations = 32;
constexpr std::uint32_t kNumVirtualKeys = 128;
constexpr std::uint16_t kSpaceKey = 49;
constexpr std::size_t kMaxUnits = 4;

} // namespace

OSXKeyLayoutResource::OSXKeyLayoutResource(const sys::KeyLayoutData *layout, std::uint32_t keyboardType)
    : m_layout(layout), m_keyboardType(keyboardType)
{
}

bool OSXKeyLayoutResource::isValid() const
{
  return m_layout != nullptr;
}

std::uint32_t OSXKeyLayoutResource::getNumModifierCombinations() const
{
  return kNumCombinations;
}

std::uint32_t OSXKeyLayoutResource::getNumTables() const
{
  return kNumCombinations;
}

std::uint32_t OSXKeyLayoutResource::getNumButtons() const
{
  return kNumVirtualKeys;
}

std::uint32_t OSXKeyLayoutResource::getTableForModifier(std::uint32_t mask) const
{
  return mask < kNumCombinations ? mask : 0;
}

KeyID OSXKeyLayoutResource::getKey(std::uint32_t table, std::uint32_t button) const
{
  if (button >= kNumVirtualKeys || m_layout == nullptr) {
    return 0;
  }
  std::uint32_t deadKeyState = 0;
  char16_t units[kMaxUnits];
  std::size_t count = 0;
  if (sys::ucKeyTranslate(m_layout, static_cast<std::uint16_t>(button), sys::kUCKeyActionDown, table,
                          m_keyboardType, 0, deadKeyState, kMaxUnits, count, units) != sys::kNoErr) {
    return 0;
  }
  if (count == 1) {
    return unicharToKeyID(units[0]);
  }
  if (count == 0 && deadKeyState != 0) {
    if (sys::ucKeyTranslate(m_layout, kSpaceKey, sys::kUCKeyActionDown, 0, m_keyboardType, 0, deadKeyState,
                            kMaxUnits, count, units) == sys::kNoErr &&
        count == 1) {
      return brimlock::KeyMap::getDeadKey(unicharToKeyID(units[0]));
    }
  }
  return 0;
}
