#pragma once

#include "KeystrokeText.h"
#include "SmallKeyboard.h"

#include "computer/KeyState.h"

#include <string>
#include <utility>
#include <vector>

// The key state of a recording back end: its keyboard is the small keyboard
// of SmallKeyboard.h, every injected step is kept as text (see KeystrokeText.h)
// and the system polls answer what the test sets. It answers the operating
// system's product type as macOS does.
class RecordingKeyState : public KeyState
{
public:
  explicit RecordingKeyState(IEventQueue *events, bool languageSync = true)
      : KeyState(events, smallkeyboard::languages(), languageSync)
  {
  }

  bool fakeCtrlAltDel() override
  {
    m_calls.push_back("fakeCtrlAltDel");
    return m_ctrlAltDelResult;
  }
  bool fakeMediaKey(KeyID id) override
  {
    m_mediaKeys.push_back(id);
    return true;
  }
  KeyModifierMask pollActiveModifiers() const override { return m_systemModifiers; }
  int32_t pollActiveGroup() const override { return m_systemGroup; }
  void pollPressedKeys(KeyButtonSet &pressedKeys) const override
  {
    pressedKeys.insert(m_systemPressed.begin(), m_systemPressed.end());
  }
  void fakeAllKeysUp() override
  {
    m_calls.push_back("fakeAllKeysUp");
    KeyState::fakeAllKeysUp();
  }

  // Takes the steps injected so far.
  std::vector<std::string> takeSteps() { return std::exchange(m_steps, {}); }

  std::vector<std::string> m_calls;
  std::vector<KeyID> m_mediaKeys;
  KeyModifierMask m_systemModifiers = 0;
  int32_t m_systemGroup = 0;
  KeyButtonSet m_systemPressed;
  bool m_ctrlAltDelResult = false;

protected:
  void getKeyMap(brimlock::KeyMap &keyMap) override { smallkeyboard::fill(keyMap); }
  void fakeKey(const brimlock::KeyMap::Keystroke &keystroke) override
  {
    m_steps.push_back(keystrokeText(keystroke));
  }
  std::string productType() const override { return "macos"; }

private:
  std::vector<std::string> m_steps;
};
