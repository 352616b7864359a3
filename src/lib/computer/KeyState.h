#pragma once

#include "computer/IKeyState.h"
#include "computer/KeyMap.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The platform-independent half of a computer's keyboard.
//
// On a client it types the keys received from the server: it remembers which
// local button each of the sender's buttons pressed, keeps the modifier state
// and the keys holding the modifiers, asks the key map to plan each key and
// hands every planned step to the platform (fakeKey). Everything here runs on
// the core thread.
//
// On the server it records local key presses (onKey) and posts them as
// KeyStateKeyDown, KeyStateKeyUp and KeyStateKeyRepeat events (sendKeyEvent),
// also on the core thread: the back end hands captured keys over to it.
//
// The platform subclass supplies the key map of the installed layouts, the
// injection of one step, the polls of the system state and the secure-attention
// sequence.
class KeyState : public IKeyState
{
public:
  // A repeat count from the sender replays the key's repeat steps this many
  // times at most, however large the count on the wire.
  static constexpr int32_t kMaxRepeatCount = 100;

  KeyState(IEventQueue *events, std::vector<std::string> languages, bool languageSync);
  // Uses a key map owned elsewhere.
  KeyState(IEventQueue *events, brimlock::KeyMap &keyMap, std::vector<std::string> languages,
           bool languageSync);
  ~KeyState() override;

  // Clears the per-button tables.
  void init();

  void updateKeyMap() override;
  // Installs a finished map (which receives the previous contents) instead of asking the platform.
  void updateKeyMap(brimlock::KeyMap *existing);
  void updateKeyState() override;
  void setHalfDuplexMask(KeyModifierMask mask) override;
  void fakeKeyDown(KeyID id, KeyModifierMask mask, KeyButton button, const std::string &language) override;
  bool fakeKeyRepeat(KeyID id, KeyModifierMask mask, int32_t count, KeyButton button,
                     const std::string &language) override;
  bool fakeKeyUp(KeyButton button) override;
  void fakeAllKeysUp() override;
  bool fakeMediaKey(KeyID id) override;
  bool isKeyDown(KeyButton button) const override;
  KeyModifierMask getActiveModifiers() const override;

  // A local key went down or up on the server; newMask is the modifier state after it.
  virtual void onKey(KeyButton button, bool down, KeyModifierMask newMask);
  // Posts the key event of a local key to the target.
  virtual void sendKeyEvent(void *target, bool press, bool isAutoRepeat, KeyID key, KeyModifierMask mask,
                            int32_t count, KeyButton button);

  int32_t getEffectiveGroup(int32_t group, int32_t offset) const;
  // The button typing the key in the group (its first way), or 0.
  KeyButton getButton(KeyID id, int32_t group) const;

protected:
  // Fills a fresh map with the keys of the installed layouts.
  virtual void getKeyMap(brimlock::KeyMap &keyMap) = 0;
  // Injects one planned step.
  virtual void fakeKey(const brimlock::KeyMap::Keystroke &keystroke) = 0;
  // The modifier state that planning advances.
  virtual KeyModifierMask &getActiveModifiersRValue();
  virtual bool isIgnoredKey(KeyID key, KeyModifierMask mask) const;
  // The operating system's product type, which decides how key repeats are
  // planned; by default the one Qt reports.
  virtual std::string productType() const;

  // Sends a plan: every repeat-flagged run of steps count times, the rest once.
  void fakeKeys(const brimlock::KeyMap::Keystrokes &keys, int32_t count);
  // Accounts for the modifier keys that planning pressed or released.
  void updateModifierKeyState(KeyButton button, const brimlock::KeyMap::ModifierToKeys &oldModifiers,
                              const brimlock::KeyMap::ModifierToKeys &newModifiers);

  brimlock::KeyMap &getMap() const { return m_keyMap; }

private:
  struct AddActiveModifierContext
  {
    int32_t m_activeGroup;
    KeyModifierMask m_mask;
    brimlock::KeyMap::ModifierToKeys &m_activeModifiers;
  };
  static void addActiveModifierCB(KeyID id, int32_t group, brimlock::KeyMap::KeyItem &keyItem, void *context);

  void addCombinationEntries();
  void addKeypadEntries();
  void addAliasEntries();
  void applyHalfDuplexMask();

  std::unique_ptr<brimlock::KeyMap> m_keyMapPtr;
  brimlock::KeyMap &m_keyMap;
  KeyModifierMask m_mask = 0;
  // Kept so that a rebuilt key map gets the half-duplex keys again.
  KeyModifierMask m_halfDuplexMask = 0;
  brimlock::KeyMap::ModifierToKeys m_activeModifiers;
  std::array<int32_t, kNumButtons> m_keys{};
  std::array<int32_t, kNumButtons> m_syntheticKeys{};
  std::array<uint32_t, kNumButtons> m_keyClientData{};
  std::array<KeyButton, kNumButtons> m_serverKeys{};
  bool m_languageSync;
};
