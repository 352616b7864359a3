#include "computer/PlatformComputer.h"

PlatformComputer::PlatformComputer(IEventQueue *events) : IPlatformComputer(events) {}

void PlatformComputer::updateKeyMap()
{
  getKeyState()->updateKeyMap();
}

void PlatformComputer::updateKeyState()
{
  getKeyState()->updateKeyState();
  updateButtons();
}

void PlatformComputer::setHalfDuplexMask(KeyModifierMask mask)
{
  getKeyState()->setHalfDuplexMask(mask);
}

void PlatformComputer::fakeKeyDown(KeyID id, KeyModifierMask mask, KeyButton button,
                                   const std::string &language)
{
  getKeyState()->fakeKeyDown(id, mask, button, language);
}

bool PlatformComputer::fakeKeyRepeat(KeyID id, KeyModifierMask mask, int32_t count, KeyButton button,
                                     const std::string &language)
{
  return getKeyState()->fakeKeyRepeat(id, mask, count, button, language);
}

bool PlatformComputer::fakeKeyUp(KeyButton button)
{
  return getKeyState()->fakeKeyUp(button);
}

void PlatformComputer::fakeAllKeysUp()
{
  getKeyState()->fakeAllKeysUp();
}

void PlatformComputer::clearStaleModifiers()
{
  getKeyState()->clearStaleModifiers();
}

bool PlatformComputer::fakeCtrlAltDel()
{
  return getKeyState()->fakeCtrlAltDel();
}

bool PlatformComputer::isKeyDown(KeyButton button) const
{
  return getKeyState()->isKeyDown(button);
}

KeyModifierMask PlatformComputer::getActiveModifiers() const
{
  return getKeyState()->getActiveModifiers();
}

KeyModifierMask PlatformComputer::pollActiveModifiers() const
{
  return getKeyState()->pollActiveModifiers();
}

int32_t PlatformComputer::pollActiveGroup() const
{
  return getKeyState()->pollActiveGroup();
}

void PlatformComputer::pollPressedKeys(KeyButtonSet &pressedKeys) const
{
  getKeyState()->pollPressedKeys(pressedKeys);
}

std::string PlatformComputer::sidesMaskToString(uint32_t sides)
{
  std::string text;
  if ((sides & 0x02) != 0) {
    text += 'L';
  }
  if ((sides & 0x04) != 0) {
    text += 'R';
  }
  if ((sides & 0x08) != 0) {
    text += 'T';
  }
  if ((sides & 0x10) != 0) {
    text += 'B';
  }
  return text;
}
