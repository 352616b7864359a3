#include "platform/macos/OSXMediaKeySupport.h"

#include "platform/macos/sys/AppKitFacts.h"

#include <array>

namespace sys = brimlock::macos::sys;

namespace {

constexpr std::int16_t kMediaKeySubtype = 8;
constexpr std::uint32_t kNumKeyTypes = 21;
// The key types that carry a media key: 0, 1, 2, 3, 7, 14 and 16 to 20.
constexpr std::uint32_t kMediaKeyTypes = 0x1F408F;
constexpr std::uint64_t kMediaKeyModifierFlags = 0xA00;
constexpr std::int64_t kKeyStateDown = 0xA00;
constexpr std::int64_t kKeyStateUp = 0xB00;
constexpr KeyID kKeyEject = 0xE001;

constexpr std::array<KeyID, kNumKeyTypes> kMediaKeyTable = {
    kKeyAudioUp,
    kKeyAudioDown,
    kKeyBrightnessUp,
    kKeyBrightnessDown,
    0,
    0,
    0,
    kKeyAudioMute,
    0,
    0,
    0,
    0,
    0,
    0,
    kKeyEject,
    0,
    kKeyAudioPlay,
    kKeyAudioNext,
    kKeyAudioPrev,
    kKeyAudioNext,
    kKeyAudioPrev,
};

std::uint32_t keyType(std::int64_t data1)
{
  return static_cast<std::uint32_t>((data1 & 0xFFFF0000) >> 16);
}

bool postMediaKeyEvent(int type, std::int64_t keyState)
{
  const sys::EventRef event =
      sys::nsEventOtherEvent(sys::kNSSystemDefined, sys::Point{}, kMediaKeyModifierFlags, 0, 0,
                             kMediaKeySubtype, static_cast<std::int64_t>(type) * 65536 + keyState, -1);
  if (!event) {
    return false;
  }
  sys::cgEventPost(sys::kCGHIDEventTap, event);
  return true;
}

} // namespace

bool isMediaKeyEvent(const sys::EventRef &event)
{
  if (sys::cgEventGetType(event) != sys::kNSSystemDefined || sys::nsEventSubtype(event) != kMediaKeySubtype) {
    return false;
  }
  const std::uint32_t type = keyType(sys::nsEventData1(event));
  return type < kNumKeyTypes && (kMediaKeyTypes & (1u << type)) != 0;
}

bool getMediaKeyEventInfo(const sys::EventRef &event, KeyID *key, bool *down, bool *repeat)
{
  const std::int64_t data1 = sys::nsEventData1(event);
  const std::uint32_t type = keyType(data1);
  if (key != nullptr) {
    *key = type < kNumKeyTypes ? kMediaKeyTable[type] : 0;
  }
  if (down != nullptr) {
    *down = (data1 & 0x100) == 0;
  }
  if (repeat != nullptr) {
    *repeat = (data1 & 0x1) != 0;
  }
  return true;
}

int convertKeyIDToNXKeyType(KeyID key)
{
  switch (key) {
  case kKeyEject:
    return 14;
  case kKeyAudioMute:
    return 7;
  case kKeyAudioDown:
    return 1;
  case kKeyAudioUp:
    return 0;
  case kKeyAudioNext:
    return 17;
  case kKeyAudioPrev:
    return 18;
  case kKeyAudioPlay:
    return 16;
  case kKeyBrightnessDown:
    return 3;
  case kKeyBrightnessUp:
    return 2;
  default:
    return -1;
  }
}

bool fakeNativeMediaKey(KeyID key)
{
  const int type = convertKeyIDToNXKeyType(key);
  if (type < 0) {
    return false;
  }
  return postMediaKeyEvent(type, kKeyStateDown) && postMediaKeyEvent(type, kKeyStateUp);
}
