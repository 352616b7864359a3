#pragma once

#include "computer/IPlatformComputer.h"

#include <string>

// The common base of every platform back end: each keyboard operation is
// answered by the back end's own key state (getKeyState). Media keys are not
// forwarded: the key state injects them itself while planning a key press.
class PlatformComputer : public IPlatformComputer
{
public:
  explicit PlatformComputer(IEventQueue *events);

  void updateKeyMap() override;
  // Also refreshes the mouse buttons, so both keyboard and mouse state are fresh.
  void updateKeyState() override;
  void setHalfDuplexMask(KeyModifierMask mask) override;
  void fakeKeyDown(KeyID id, KeyModifierMask mask, KeyButton button, const std::string &language) override;
  bool fakeKeyRepeat(KeyID id, KeyModifierMask mask, int32_t count, KeyButton button,
                     const std::string &language) override;
  bool fakeKeyUp(KeyButton button) override;
  void fakeAllKeysUp() override;
  void clearStaleModifiers() override;
  bool fakeCtrlAltDel() override;
  bool isKeyDown(KeyButton button) const override;
  KeyModifierMask getActiveModifiers() const override;
  KeyModifierMask pollActiveModifiers() const override;
  int32_t pollActiveGroup() const override;
  void pollPressedKeys(KeyButtonSet &pressedKeys) const override;

  // The screen edges of a mask as letters in the order L, R, T, B.
  static std::string sidesMaskToString(uint32_t sides);

  // Re-reads which mouse buttons are down.
  virtual void updateButtons() = 0;
  // The back end's key state, owned by the back end.
  virtual IKeyState *getKeyState() const = 0;
};
