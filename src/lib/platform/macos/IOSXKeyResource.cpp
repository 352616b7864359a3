#include "platform/macos/IOSXKeyResource.h"

#include "platform/macos/InputSourceMutex.h"
#include "platform/macos/sys/InputSources.h"
#include "platform/macos/sys/TextEncoding.h"

namespace sys = brimlock::macos::sys;

namespace {

constexpr KeyID kKeyKP_Enter = 0xEF8D;
constexpr KeyID kKeyBackSpace = 0xEF08;
constexpr KeyID kKeyTab = 0xEF09;
constexpr KeyID kKeyReturn = 0xEF0D;
constexpr KeyID kKeyEscape = 0xEF1B;
constexpr KeyID kKeyHome = 0xEF50;
constexpr KeyID kKeyEnd = 0xEF57;
constexpr KeyID kKeyHelp = 0xEF6A;
constexpr KeyID kKeyPageUp = 0xEF55;
constexpr KeyID kKeyPageDown = 0xEF56;
constexpr KeyID kKeyLeft = 0xEF51;
constexpr KeyID kKeyRight = 0xEF53;
constexpr KeyID kKeyUp = 0xEF52;
constexpr KeyID kKeyDown = 0xEF54;

KeyID decodeHighCharacter(std::uint8_t character)
{
  std::vector<std::string> languages;
  {
    std::lock_guard<std::mutex> lock(g_tisMutex);
    const sys::InputSourceRef source = sys::tisCopyCurrentKeyboardInputSource();
    if (source) {
      languages = sys::tisGetInputSourceLanguages(source);
    }
  }
  if (languages.empty()) {
    return 0;
  }
  const sys::StringEncoding encoding = sys::cfStringConvertIANACharSetNameToEncoding(languages.front());
  std::optional<std::u16string> text = sys::cfStringCreateWithBytes(&character, 1, encoding);
  if (!text) {
    return 0;
  }
  sys::cfStringNormalize(*text, sys::kCFStringNormalizationFormC);
  return text->size() == 1 ? static_cast<KeyID>((*text)[0]) : 0;
}

} // namespace

KeyID IOSXKeyResource::unicharToKeyID(char16_t unit)
{
  switch (unit) {
  case 3:
    return kKeyKP_Enter;
  case 8:
    return kKeyBackSpace;
  case 9:
    return kKeyTab;
  case 13:
    return kKeyReturn;
  case 27:
    return kKeyEscape;
  case 127:
    return kKeyDelete;
  default:
    return unit < 32 ? 0 : static_cast<KeyID>(unit);
  }
}

KeyID IOSXKeyResource::getKeyID(std::uint8_t character)
{
  switch (character) {
  case 0:
    return 0;
  case 1:
    return kKeyHome;
  case 2:
  case 3:
    return kKeyKP_Enter;
  case 4:
    return kKeyEnd;
  case 5:
    return kKeyHelp;
  case 8:
    return kKeyBackSpace;
  case 9:
    return kKeyTab;
  case 11:
    return kKeyPageUp;
  case 12:
    return kKeyPageDown;
  case 13:
    return kKeyReturn;
  case 27:
    return kKeyEscape;
  case 28:
    return kKeyLeft;
  case 29:
    return kKeyRight;
  case 30:
    return kKeyUp;
  case 31:
    return kKeyDown;
  case 127:
    return kKeyDelete;
  default:
    if (character < 32) {
      return 0;
    }
    return character < 128 ? static_cast<KeyID>(character) : decodeHighCharacter(character);
  }
}
