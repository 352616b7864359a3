#pragma once

#include "computer/KeyState.h"
#include "platform/macos/sys/InputSources.h"
#include "platform/macos/sys/QuartzEvents.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IOSXKeyResource;

// The macOS keyboard: the platform half of the key state.
//
// A group is a keyboard layout: group n is the n-th enabled keyboard input source in the order
// the system lists them. A KeyButton is the virtual key code plus 1 (0 is no key).
//
// Threads: everything runs on the core thread, the translation of captured events included (the
// back end's event tap hands raw key records over to it). mapModifiersToCarbon alone, which reads
// no state, is also called on the event-tap thread. Every Text Input Source call is made under
// g_tisMutex.
//
// Key codes and key ids of printable keys are never logged: what is typed may be a password.
class OSXKeyState : public KeyState
{
public:
  using KeyIDs = std::vector<KeyID>;

  OSXKeyState(IEventQueue *events, std::vector<std::string> layouts, bool isLangSyncEnabled);
  OSXKeyState(IEventQueue *events, brimlock::KeyMap &keyMap, std::vector<std::string> layouts,
              bool isLangSyncEnabled);
  ~OSXKeyState() override;

  // Capture side.

  // The key ids a captured keyboard event produces, the modifiers to report with them and the
  // button; button 0 when the event is to be ignored (no layout, a translation error, a dead key
  // waiting for the next key).
  KeyButton mapKeyFromEvent(KeyIDs &ids, KeyModifierMask *maskOut,
                            const brimlock::macos::sys::EventRef &event);
  // Reports a change of the modifier flags as presses and releases of the left-hand modifier keys.
  void handleModifierKeys(void *target, KeyModifierMask oldMask, KeyModifierMask newMask);
  // Quartz event flags as modifiers.
  KeyModifierMask mapModifiersFromOSX(std::uint32_t mask) const;
  // Quartz event flags as Carbon modifiers.
  std::uint32_t mapModifiersToCarbon(std::uint32_t mask) const;
  // The virtual key and Carbon modifiers of a hot key; false when no key of the active group
  // types it.
  bool mapBrimlockHotKeyToMac(KeyID key, KeyModifierMask mask, std::uint32_t &macVirtualKey,
                              std::uint32_t &macModifierMask) const;

  // Injection side (core thread).

  // The Quartz flags of the modifiers held by injection, for injected mouse and wheel events.
  std::uint64_t getModifierStateAsOSXFlags() const;
  // Selects the group's keyboard layout.
  void setGroup(std::int32_t group);
  // Keeps the key map as it is when the keyboard layouts cannot be listed.
  void updateKeyMap() override;
  bool fakeCtrlAltDel() override;
  bool fakeMediaKey(KeyID id) override;

  KeyModifierMask pollActiveModifiers() const override;
  std::int32_t pollActiveGroup() const override;
  void pollPressedKeys(KeyButtonSet &pressedKeys) const override;

  static KeyButton mapVirtualKeyToKeyButton(std::uint32_t keyCode);
  static std::uint32_t mapKeyButtonToVirtualKey(KeyButton keyButton);

protected:
  void getKeyMap(brimlock::KeyMap &keyMap) override;
  void fakeKey(const brimlock::KeyMap::Keystroke &keystroke) override;
  std::string productType() const override;

private:
  // The modifiers held by injection and, for each, whether its last press was the right-hand key.
  struct ModifierFlags
  {
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
    bool capsLock = false;
    bool rightShift = false;
    bool rightControl = false;
    bool rightOption = false;
    bool rightCommand = false;
  };

  void init();
  // Fills the key map from every enabled layout; false, changing nothing, when they cannot be listed.
  bool buildKeyMap(brimlock::KeyMap &keyMap);
  bool refreshGroups();
  void addSpecialKeys(brimlock::KeyMap &keyMap, std::int32_t group) const;
  void addLayoutKeys(brimlock::KeyMap &keyMap, std::int32_t group, const IOSXKeyResource &resource) const;
  brimlock::macos::sys::InputSourceRef chooseCaptureLayout() const;
  void updateModifierFlags(std::uint32_t virtualKey, bool pressed);
  std::uint64_t injectedModifierFlags() const;
  std::int32_t postHIDVirtualKey(std::uint8_t virtualKey, bool pressed) const;
  void postQuartzVirtualKey(std::uint16_t virtualKey, bool pressed) const;

  std::map<std::uint32_t, KeyID> m_virtualKeyMap;
  std::uint32_t m_deadKeyState = 0;
  std::vector<brimlock::macos::sys::InputSourceRef> m_groups;
  std::map<std::string, std::int32_t> m_groupMap;
  ModifierFlags m_modifiers;
};
