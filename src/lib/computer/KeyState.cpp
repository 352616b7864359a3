#include "computer/KeyState.h"

#include "runtime/IEventQueue.h"
#include "runtime/Log.h"

#include <QString>
#include <QSysInfo>

#include <algorithm>

using brimlock::KeyMap;

namespace {

bool isEmulatedMediaKey(KeyID id)
{
  switch (id) {
  case kKeyAudioMute:
  case kKeyAudioDown:
  case kKeyAudioUp:
  case kKeyAudioNext:
  case kKeyAudioPrev:
  case kKeyAudioPlay:
  case kKeyBrightnessDown:
  case kKeyBrightnessUp:
    return true;
  default:
    return false;
  }
}

void postKeyEvent(IEventQueue *events, brimlock::EventTypes type, void *target, KeyID key,
                  KeyModifierMask mask, int32_t count, KeyButton button)
{
  Event event(type, target, KeyInfo::alloc(key, mask, button, count));
  event.setDataRelease(&Event::deleteObject<KeyInfo>);
  events->addEvent(std::move(event));
}

} // namespace

KeyState::KeyState(IEventQueue *events, std::vector<std::string> languages, bool languageSync)
    : IKeyState(events), m_keyMapPtr(std::make_unique<KeyMap>()), m_keyMap(*m_keyMapPtr),
      m_languageSync(languageSync)
{
  m_keyMap.setLanguageData(std::move(languages));
}

KeyState::KeyState(IEventQueue *events, KeyMap &keyMap, std::vector<std::string> languages, bool languageSync)
    : IKeyState(events), m_keyMap(keyMap), m_languageSync(languageSync)
{
  m_keyMap.setLanguageData(std::move(languages));
}

KeyState::~KeyState() = default;

void KeyState::init()
{
  m_keys.fill(0);
  m_syntheticKeys.fill(0);
  m_keyClientData.fill(0);
  m_serverKeys.fill(0);
}

void KeyState::updateKeyMap()
{
  KeyMap keyMap;
  getKeyMap(keyMap);
  m_keyMap.swap(keyMap);
  m_keyMap.finish();
  addCombinationEntries();
  addKeypadEntries();
  addAliasEntries();
  applyHalfDuplexMask();
}

void KeyState::updateKeyMap(KeyMap *existing)
{
  m_keyMap.swap(*existing);
  addCombinationEntries();
  addKeypadEntries();
  addAliasEntries();
  applyHalfDuplexMask();
}

void KeyState::applyHalfDuplexMask()
{
  m_keyMap.setProductType(productType());
  m_keyMap.clearHalfDuplexModifiers();
  if ((m_halfDuplexMask & KeyModifierCapsLock) != 0) {
    m_keyMap.addHalfDuplexModifier(kKeyCapsLock);
  }
  if ((m_halfDuplexMask & KeyModifierNumLock) != 0) {
    m_keyMap.addHalfDuplexModifier(kKeyNumLock);
  }
  if ((m_halfDuplexMask & KeyModifierScrollLock) != 0) {
    m_keyMap.addHalfDuplexModifier(kKeyScrollLock);
  }
}

void KeyState::updateKeyState()
{
  init();
  m_activeModifiers.clear();

  KeyButtonSet keys;
  pollPressedKeys(keys);
  for (KeyButton button : keys) {
    m_keys[button & kButtonMask] = 1;
  }

  clearStaleModifiers();

  KeyModifierMask &mask = getActiveModifiersRValue();
  mask = pollActiveModifiers();
  AddActiveModifierContext context{pollActiveGroup(), mask, m_activeModifiers};
  m_keyMap.foreachKey(&KeyState::addActiveModifierCB, &context);

  brimlock::log("%z5modifiers on update: 0x%04x", mask);
}

void KeyState::addActiveModifierCB(KeyID, int32_t group, KeyMap::KeyItem &keyItem, void *vcontext)
{
  auto *context = static_cast<AddActiveModifierContext *>(vcontext);
  if (group == context->m_activeGroup && (keyItem.m_generated & context->m_mask) != 0) {
    context->m_activeModifiers.insert({keyItem.m_generated, keyItem});
  }
}

void KeyState::setHalfDuplexMask(KeyModifierMask mask)
{
  m_halfDuplexMask = mask;
  applyHalfDuplexMask();
}

void KeyState::fakeKeyDown(KeyID id, KeyModifierMask mask, KeyButton serverID, const std::string &language)
{
  serverID &= kButtonMask;
  if (m_serverKeys[serverID] != 0) {
    // The sender reported a press of a key that is already down: a repeat.
    fakeKeyRepeat(id, mask, 1, serverID, language);
    return;
  }
  if (isIgnoredKey(id, mask)) {
    brimlock::log("%z5ignored key %s %04x", KeyMap::loggableKey(id).c_str(), mask);
    return;
  }

  const KeyMap::ModifierToKeys oldActiveModifiers = m_activeModifiers;
  KeyMap::Keystrokes keys;
  const KeyMap::KeyItem *keyItem = m_keyMap.mapKey(keys, id, pollActiveGroup(), m_activeModifiers,
                                                   getActiveModifiersRValue(), mask, false, language);
  if (keyItem == nullptr) {
    if (isEmulatedMediaKey(id)) {
      brimlock::log("%z5emulating media key");
      fakeMediaKey(id);
    }
    return;
  }

  const KeyButton localID = keyItem->m_button & kButtonMask;
  updateModifierKeyState(localID, oldActiveModifiers, m_activeModifiers);
  if (localID != 0) {
    ++m_keys[localID];
    ++m_syntheticKeys[localID];
    m_keyClientData[localID] = keyItem->m_clientData;
    m_serverKeys[serverID] = localID;
  }
  fakeKeys(keys, 1);
}

bool KeyState::fakeKeyRepeat(KeyID id, KeyModifierMask mask, int32_t count, KeyButton serverID,
                             const std::string &language)
{
  brimlock::log("%z5fakeKeyRepeat");
  serverID &= kButtonMask;
  const KeyButton oldLocalID = m_serverKeys[serverID];
  if (oldLocalID == 0) {
    return false;
  }

  const KeyMap::ModifierToKeys oldActiveModifiers = m_activeModifiers;
  KeyMap::Keystrokes keys;
  const KeyMap::KeyItem *keyItem = m_keyMap.mapKey(keys, id, pollActiveGroup(), m_activeModifiers,
                                                   getActiveModifiersRValue(), mask, true, language);
  if (keyItem == nullptr) {
    return false;
  }
  const KeyButton localID = keyItem->m_button & kButtonMask;
  if (localID == 0) {
    return false;
  }

  if (localID != oldLocalID) {
    // The key now types on another button (the plain letter after a dead key,
    // for example): the button that is down goes up and the new one takes
    // over. A plan that releases the new button first releases the old one
    // instead; a plan that only presses it (a repeat on macOS) gets the release
    // of the old button before that press, so that no key stays down.
    const uint32_t oldClientData = m_keyClientData[oldLocalID];
    for (auto k = keys.begin(); k != keys.end(); ++k) {
      if (k->m_type != KeyMap::Keystroke::Type::Button || k->m_data.m_button.m_button != localID) {
        continue;
      }
      if (k->m_data.m_button.m_press) {
        keys.insert(k, KeyMap::Keystroke(oldLocalID, false, false, oldClientData));
      } else {
        k->m_data.m_button.m_button = oldLocalID;
        k->m_data.m_button.m_clientData = oldClientData;
      }
      break;
    }
    --m_keys[oldLocalID];
    --m_syntheticKeys[oldLocalID];
    updateModifierKeyState(localID, oldActiveModifiers, m_activeModifiers);
    ++m_keys[localID];
    ++m_syntheticKeys[localID];
    m_keyClientData[localID] = keyItem->m_clientData;
    m_serverKeys[serverID] = localID;
  }

  fakeKeys(keys, std::min(count, kMaxRepeatCount));
  return true;
}

bool KeyState::fakeKeyUp(KeyButton serverID)
{
  serverID &= kButtonMask;
  const KeyButton localID = m_serverKeys[serverID];
  if (localID == 0) {
    return false;
  }

  KeyMap::Keystrokes keys;
  keys.emplace_back(localID, false, false, m_keyClientData[localID]);

  --m_keys[localID];
  --m_syntheticKeys[localID];
  m_serverKeys[serverID] = 0;

  KeyModifierMask &state = getActiveModifiersRValue();
  for (auto i = m_activeModifiers.begin(); i != m_activeModifiers.end();) {
    if (i->second.m_button != localID || i->second.m_lock) {
      ++i;
      continue;
    }
    const KeyModifierMask modifier = i->first;
    i = m_activeModifiers.erase(i);
    if (m_activeModifiers.count(modifier) == 0) {
      state &= ~modifier;
      brimlock::log("%z5new state %04x", state);
    }
  }

  fakeKeys(keys, 1);
  return true;
}

void KeyState::fakeAllKeysUp()
{
  KeyMap::Keystrokes keys;
  for (uint32_t button = 0; button < kNumButtons; ++button) {
    if (m_syntheticKeys[button] > 0) {
      keys.emplace_back(static_cast<KeyButton>(button), false, false, m_keyClientData[button]);
      m_keys[button] = 0;
      m_syntheticKeys[button] = 0;
    }
  }
  fakeKeys(keys, 1);

  m_serverKeys.fill(0);
  m_activeModifiers.clear();
  getActiveModifiersRValue() = pollActiveModifiers();
}

bool KeyState::fakeMediaKey(KeyID)
{
  return false;
}

bool KeyState::isKeyDown(KeyButton button) const
{
  return m_keys[button & kButtonMask] > 0;
}

KeyModifierMask KeyState::getActiveModifiers() const
{
  return m_mask;
}

KeyModifierMask &KeyState::getActiveModifiersRValue()
{
  return m_mask;
}

bool KeyState::isIgnoredKey(KeyID key, KeyModifierMask) const
{
  return key == kKeyCapsLock || key == kKeyNumLock || key == kKeyScrollLock;
}

std::string KeyState::productType() const
{
  return QSysInfo::productType().toStdString();
}

void KeyState::onKey(KeyButton button, bool down, KeyModifierMask newMask)
{
  m_mask = newMask;
  brimlock::log("%z5new mask: 0x%04x", m_mask);

  button &= kButtonMask;
  if (button != 0) {
    m_keys[button] = down ? 1 : 0;
    m_syntheticKeys[button] = down ? 1 : 0;
  }
}

void KeyState::sendKeyEvent(void *target, bool press, bool isAutoRepeat, KeyID key, KeyModifierMask mask,
                            int32_t count, KeyButton button)
{
  using brimlock::EventTypes;
  if (m_keyMap.isHalfDuplex(key, button)) {
    // A half-duplex key reports only its changes, each as a whole press.
    if (!isAutoRepeat) {
      postKeyEvent(getEvents(), EventTypes::KeyStateKeyDown, target, key, mask, 1, button);
      postKeyEvent(getEvents(), EventTypes::KeyStateKeyUp, target, key, mask, 1, button);
    }
  } else if (isAutoRepeat) {
    postKeyEvent(getEvents(), EventTypes::KeyStateKeyRepeat, target, key, mask, count, button);
  } else {
    postKeyEvent(getEvents(), press ? EventTypes::KeyStateKeyDown : EventTypes::KeyStateKeyUp, target, key,
                 mask, 1, button);
  }
}

int32_t KeyState::getEffectiveGroup(int32_t group, int32_t offset) const
{
  return m_keyMap.getEffectiveGroup(group, offset);
}

KeyButton KeyState::getButton(KeyID id, int32_t group) const
{
  const KeyMap::KeyItemList *items = m_keyMap.findCompatibleKey(id, group, 0, 0);
  return items == nullptr ? 0 : items->back().m_button;
}

void KeyState::fakeKeys(const KeyMap::Keystrokes &keys, int32_t count)
{
  if (count <= 0 || keys.empty()) {
    return;
  }
  auto isRepeat = [](const KeyMap::Keystroke &keystroke) {
    return keystroke.m_type == KeyMap::Keystroke::Type::Button && keystroke.m_data.m_button.m_repeat;
  };

  for (auto k = keys.begin(); k != keys.end();) {
    if (k->m_type == KeyMap::Keystroke::Type::Group) {
      if (!k->m_data.m_group.m_restore && m_languageSync) {
        fakeKey(*k);
      } else {
        brimlock::log("%z5skipping keystroke, language sync is disabled");
      }
      ++k;
    } else if (isRepeat(*k)) {
      const auto start = k;
      while (k != keys.end() && isRepeat(*k)) {
        ++k;
      }
      for (int32_t n = 0; n < count; ++n) {
        std::for_each(start, k, [this](const KeyMap::Keystroke &keystroke) { fakeKey(keystroke); });
      }
    } else {
      fakeKey(*k);
      ++k;
    }
  }
}

void KeyState::updateModifierKeyState(KeyButton localID, const KeyMap::ModifierToKeys &oldModifiers,
                                      const KeyMap::ModifierToKeys &newModifiers)
{
  KeyMap::ButtonToKeyMap oldKeys;
  KeyMap::ButtonToKeyMap newKeys;
  KeyMap::collectButtons(oldModifiers, oldKeys);
  KeyMap::collectButtons(newModifiers, newKeys);

  for (const auto &[button, item] : oldKeys) {
    if (button != localID && newKeys.count(button) == 0) {
      m_keys[button & kButtonMask] = 0;
      m_syntheticKeys[button & kButtonMask] = 0;
    }
  }
  for (const auto &[button, item] : newKeys) {
    if (button != localID && oldKeys.count(button) == 0) {
      m_keys[button & kButtonMask] = 1;
      m_syntheticKeys[button & kButtonMask] = 1;
      m_keyClientData[button & kButtonMask] = item->m_clientData;
    }
  }
}
