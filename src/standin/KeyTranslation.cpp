// UCKeyTranslate over the simulated layout data.

#include "DeadKeys.h"
#include "SimulatorState.h"

#include <QString>

namespace brimlock::macos::sys {

namespace {

constexpr std::uint32_t kShiftBit = 0x02;
constexpr std::uint32_t kCapsLockBit = 0x04;
constexpr std::uint32_t kOptionBit = 0x08;
constexpr std::uint32_t kControlBit = 0x10;

const KeyLayoutData::Output &outputFor(const KeyLayoutData::Key &key, std::uint32_t modifiers,
                                       KeyLayoutData::Output &scratch)
{
  const KeyLayoutData::Output &plain = key.levels[0];
  const bool option = (modifiers & kOptionBit) != 0;
  if ((modifiers & kControlBit) != 0 && plain.dead == 0 && plain.text.size() == 1 && plain.text[0] < 0x80 &&
      QChar(plain.text[0]).isLetter()) {
    scratch.text = std::u16string(1, static_cast<char16_t>(plain.text[0] & 0x1F));
    scratch.dead = 0;
    return scratch;
  }
  const bool shift =
      (modifiers & kShiftBit) != 0 || ((modifiers & kCapsLockBit) != 0 && key.capsAsShift && !option);
  return key.levels[(option ? 2 : 0) + (shift ? 1 : 0)];
}

// The text a pending dead key and the next key's text give together.
std::u16string compose(std::uint32_t deadState, const std::u16string &text)
{
  const standin::DeadKey &dead = standin::kDeadKeys[deadState - 1];
  if (text == u" ") {
    return std::u16string(1, dead.spacing);
  }
  if (text.size() == 1) {
    const QString composed =
        (QString(QChar(text[0])) + QChar(dead.combining)).normalized(QString::NormalizationForm_C);
    if (composed.size() == 1) {
      return composed.toStdU16String();
    }
  }
  return std::u16string(1, dead.spacing) + text;
}

} // namespace

std::uint8_t lmGetKbdType()
{
  return standin::LockedState()->keyboardType;
}

OSStatus ucKeyTranslate(const KeyLayoutData *layout, std::uint16_t virtualKeyCode, std::uint16_t keyAction,
                        std::uint32_t modifierKeyState, std::uint32_t, std::uint32_t keyTranslateOptions,
                        std::uint32_t &deadKeyState, std::size_t maxStringLength,
                        std::size_t &actualStringLength, char16_t *unicodeString)
{
  actualStringLength = 0;
  if (layout == nullptr || virtualKeyCode >= layout->keys.size() || keyAction > kUCKeyActionDisplay ||
      deadKeyState > std::size(standin::kDeadKeys)) {
    return kParamErr;
  }
  if (keyAction == kUCKeyActionUp) {
    return kNoErr;
  }
  KeyLayoutData::Output scratch;
  const KeyLayoutData::Output &output =
      outputFor(layout->keys[virtualKeyCode], modifierKeyState & 0xFF, scratch);
  const bool deadKeysProcessed =
      (keyTranslateOptions & kUCKeyTranslateNoDeadKeysMask) == 0 && keyAction != kUCKeyActionDisplay;

  std::u16string text;
  if (output.dead != 0) {
    const std::u16string spacing(1, standin::kDeadKeys[output.dead - 1].spacing);
    if (!deadKeysProcessed) {
      text = spacing;
    } else if (deadKeyState == 0) {
      deadKeyState = output.dead;
      return kNoErr;
    } else {
      text = compose(deadKeyState, spacing);
      deadKeyState = 0;
    }
  } else if (output.text.empty()) {
    return kNoErr;
  } else if (deadKeysProcessed && deadKeyState != 0) {
    text = compose(deadKeyState, output.text);
    deadKeyState = 0;
  } else {
    text = output.text;
  }
  if (text.size() > maxStringLength) {
    return kUCOutputBufferTooSmall;
  }
  std::copy(text.begin(), text.end(), unicodeString);
  actualStringLength = text.size();
  return kNoErr;
}

} // namespace brimlock::macos::sys
