#pragma once

#include "computer/KeyInfo.h"
#include "computer/KeyTypes.h"

#include <cstdint>
#include <set>
#include <string>

class IEventQueue;

// The keyboard of a computer: which keys are down, the active modifiers, and
// the injection of keys typed on another computer. Language codes name the
// keyboard layout the sender typed with.
class IKeyState
{
public:
  using KeyInfo = ::KeyInfo;
  using KeyButtonSet = std::set<KeyButton>;

  explicit IKeyState(IEventQueue *events) : m_events(events) {}
  virtual ~IKeyState() = default;

  // Rebuilds the key map from the current keyboard layouts.
  virtual void updateKeyMap() = 0;
  // Reloads the keys down, the active modifiers and the active group from the system.
  virtual void updateKeyState() = 0;
  // Which of CapsLock, NumLock and ScrollLock behave as half-duplex keys.
  virtual void setHalfDuplexMask(KeyModifierMask mask) = 0;
  // Types the key with the wanted modifiers; button is the sender's physical key.
  virtual void fakeKeyDown(KeyID id, KeyModifierMask mask, KeyButton button, const std::string &language) = 0;
  // Auto-repeats of a key that is down; false if it is not down or cannot be typed.
  virtual bool fakeKeyRepeat(KeyID id, KeyModifierMask mask, int32_t count, KeyButton button,
                             const std::string &language) = 0;
  // Releases the key the sender's button pressed; false if it is not down.
  virtual bool fakeKeyUp(KeyButton button) = 0;
  // Releases every key this computer pressed by injection.
  virtual void fakeAllKeysUp() = 0;
  virtual void clearStaleModifiers() {}
  // The secure-attention sequence; false if the platform cannot inject it.
  virtual bool fakeCtrlAltDel() = 0;
  // A media key by the platform's own means; false if not handled.
  virtual bool fakeMediaKey(KeyID id) = 0;
  virtual bool isKeyDown(KeyButton button) const = 0;
  // The modifiers as tracked here.
  virtual KeyModifierMask getActiveModifiers() const = 0;
  // The modifiers, group and buttons down as the system reports them now.
  virtual KeyModifierMask pollActiveModifiers() const = 0;
  virtual int32_t pollActiveGroup() const = 0;
  virtual void pollPressedKeys(KeyButtonSet &pressedKeys) const = 0;

protected:
  IEventQueue *getEvents() const { return m_events; }

private:
  IEventQueue *m_events;
};
