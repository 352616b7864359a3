#include "computer/KeyMap.h"

#include "runtime/Log.h"

#include <QString>
#include <QSysInfo>

#include <bit>
#include <cstdio>

namespace brimlock {

namespace {

// Modifiers that planning may leave as they are when bringing the state to the
// wanted modifiers: AltGr, NumLock and ScrollLock.
constexpr KeyModifierMask kNotRequiredMask = KeyModifierAltGr | KeyModifierNumLock | KeyModifierScrollLock;
constexpr KeyModifierMask kCommandMask =
    KeyModifierControl | KeyModifierAlt | KeyModifierMeta | KeyModifierSuper | KeyModifierAltGr;

bool isPrintable(KeyID key)
{
  return key != 0 && (key < 0xE000 || key > 0xEFFF);
}

// The button of an item typing a printable key identifies the key as well.
std::string loggableButton(const KeyMap::KeyItem &item)
{
  if (isPrintable(item.m_key)) {
    return "<char>";
  }
  char text[16];
  std::snprintf(text, sizeof(text), "%03x", item.m_button);
  return text;
}

} // namespace

KeyMap::Keystroke::Keystroke(KeyButton button, bool press, bool repeat, uint32_t clientData)
    : m_type(Type::Button)
{
  m_data.m_button = {button, press, repeat, clientData};
}

KeyMap::Keystroke::Keystroke(int32_t group, bool absolute, bool restore) : m_type(Type::Group)
{
  m_data.m_group = {group, absolute, restore};
}

KeyMap::KeyMap() : m_productType(QSysInfo::productType().toStdString()) {}

KeyMap::~KeyMap() = default;

void KeyMap::swap(KeyMap &other)
{
  if (&other == this) {
    return;
  }
  std::scoped_lock lock(m_halfDuplexMutex, other.m_halfDuplexMutex);
  m_keyIDMap.swap(other.m_keyIDMap);
  m_modifierKeys.swap(other.m_modifierKeys);
  m_halfDuplex.swap(other.m_halfDuplex);
  m_halfDuplexMods.swap(other.m_halfDuplexMods);
  std::swap(m_numGroups, other.m_numGroups);
}

KeyMap::KeyGroupTable &KeyMap::groupTableFor(KeyID key, int32_t group)
{
  KeyGroupTable &groupTable = m_keyIDMap[key];
  const size_t wanted = static_cast<size_t>(std::max(group + 1, m_numGroups));
  if (groupTable.size() < wanted) {
    groupTable.resize(wanted);
  }
  return groupTable;
}

void KeyMap::addKeyEntry(const KeyItem &item)
{
  if (item.m_key == 0 || item.m_group < 0) {
    return;
  }
  KeyEntryList &entries = groupTableFor(item.m_key, item.m_group)[item.m_group];

  KeyItem newItem = item;
  newItem.m_dead = isDeadKey(item.m_key);
  newItem.m_required &= newItem.m_sensitive;

  for (const KeyItemList &list : entries) {
    if (list.size() == 1 && list.front() == newItem) {
      return;
    }
  }
  entries.push_back(KeyItemList{newItem});
  brimlock::log("%z5add key: %04x %d %03x %04x (%04x %04x %04x)%s", newItem.m_key, newItem.m_group,
                newItem.m_button, newItem.m_clientData, newItem.m_required, newItem.m_sensitive,
                newItem.m_generated, newItem.m_dead ? " dead" : "");
}

void KeyMap::addKeyAliasEntry(KeyID targetKey, int32_t group, KeyModifierMask targetRequired,
                              KeyModifierMask targetSensitive, KeyID sourceKey,
                              KeyModifierMask sourceRequired, KeyModifierMask sourceSensitive)
{
  if (m_keyIDMap.empty() || findCompatibleKey(targetKey, group, targetRequired, targetSensitive) != nullptr) {
    return;
  }
  for (int32_t offset = 0; offset < m_numGroups; ++offset) {
    const int32_t effectiveGroup = getEffectiveGroup(group, offset);
    const KeyItemList *source = findCompatibleKey(sourceKey, effectiveGroup, sourceRequired, sourceSensitive);
    if (source != nullptr && source->size() == 1) {
      KeyItem targetItem = source->back();
      targetItem.m_key = targetKey;
      targetItem.m_group = effectiveGroup;
      addKeyEntry(targetItem);
      return;
    }
  }
}

bool KeyMap::addKeyCombinationEntry(KeyID key, int32_t group, const KeyID *keys, uint32_t numKeys)
{
  if (key == 0 || group < 0) {
    return false;
  }
  KeyEntryList &entries = groupTableFor(key, group)[group];
  if (!entries.empty()) {
    return false;
  }

  KeyItemList items;
  for (uint32_t i = 0; i < numKeys; ++i) {
    auto found = m_keyIDMap.find(keys[i]);
    if (found == m_keyIDMap.end() || static_cast<size_t>(group) >= found->second.size()) {
      return false;
    }
    const KeyItem *single = nullptr;
    for (const KeyItemList &list : found->second[group]) {
      if (list.size() == 1) {
        single = &list.front();
        break;
      }
    }
    if (single == nullptr) {
      return false;
    }
    items.push_back(*single);
  }
  entries.push_back(items);
  return true;
}

void KeyMap::addHalfDuplexButton(KeyButton button)
{
  std::lock_guard lock(m_halfDuplexMutex);
  m_halfDuplex.insert(button);
}

void KeyMap::clearHalfDuplexModifiers()
{
  std::lock_guard lock(m_halfDuplexMutex);
  m_halfDuplexMods.clear();
}

void KeyMap::addHalfDuplexModifier(KeyID key)
{
  std::lock_guard lock(m_halfDuplexMutex);
  m_halfDuplexMods.insert(key);
}

void KeyMap::finish()
{
  m_numGroups = 0;
  for (const auto &[key, groupTable] : m_keyIDMap) {
    m_numGroups = std::max(m_numGroups, static_cast<int32_t>(groupTable.size()));
  }
  for (auto &[key, groupTable] : m_keyIDMap) {
    groupTable.resize(static_cast<size_t>(m_numGroups));
  }

  m_modifierKeys.assign(static_cast<size_t>(m_numGroups) * kKeyModifierNumBits, {});
  for (const auto &[key, groupTable] : m_keyIDMap) {
    for (int32_t group = 0; group < m_numGroups; ++group) {
      for (const KeyItemList &list : groupTable[group]) {
        if (list.size() != 1 || list.front().m_generated == 0) {
          continue;
        }
        for (int32_t bit = 0; bit < kKeyModifierNumBits; ++bit) {
          if ((list.front().m_generated & (1u << bit)) != 0) {
            m_modifierKeys[group * kKeyModifierNumBits + bit].push_back(&list.front());
          }
        }
      }
    }
  }
}

void KeyMap::setLanguageData(std::vector<std::string> languages)
{
  m_languages = std::move(languages);
}

void KeyMap::setProductType(const std::string &productType)
{
  m_productType = productType;
}

void KeyMap::foreachKey(ForeachKeyCallback callback, void *context)
{
  for (auto &[key, groupTable] : m_keyIDMap) {
    for (size_t group = 0; group < groupTable.size(); ++group) {
      for (KeyItemList &list : groupTable[group]) {
        for (KeyItem &item : list) {
          callback(key, static_cast<int32_t>(group), item, context);
        }
      }
    }
  }
}

int32_t KeyMap::getEffectiveGroup(int32_t group, int32_t offset) const
{
  if (m_numGroups <= 0) {
    return 0;
  }
  // Kept non-negative whatever the offset, so that the result is always an index.
  const int64_t sum = static_cast<int64_t>(group) + offset + m_numGroups;
  return static_cast<int32_t>(((sum % m_numGroups) + m_numGroups) % m_numGroups);
}

const KeyMap::KeyItemList *KeyMap::findCompatibleKey(KeyID key, int32_t group, KeyModifierMask required,
                                                     KeyModifierMask sensitive) const
{
  auto found = m_keyIDMap.find(key);
  if (found == m_keyIDMap.end() || group < 0 || static_cast<size_t>(group) >= found->second.size()) {
    return nullptr;
  }
  for (const KeyItemList &list : found->second[group]) {
    if (list.empty()) {
      continue;
    }
    const KeyItem &item = list.back();
    if ((item.m_sensitive & sensitive) == 0 || (item.m_required & sensitive) == (required & sensitive)) {
      return &list;
    }
  }
  return nullptr;
}

bool KeyMap::isHalfDuplex(KeyID key, KeyButton button) const
{
  std::lock_guard lock(m_halfDuplexMutex);
  return m_halfDuplex.count(button) > 0 || m_halfDuplexMods.count(key) > 0;
}

bool KeyMap::isHalfDuplexButton(KeyButton button) const
{
  std::lock_guard lock(m_halfDuplexMutex);
  return m_halfDuplex.count(button) > 0;
}

const KeyMap::KeyItem *KeyMap::keyForModifier(KeyButton button, int32_t group, int32_t modifierBit) const
{
  if (group < 0 || group >= m_numGroups || modifierBit < 0 || modifierBit >= kKeyModifierNumBits) {
    return nullptr;
  }
  for (const KeyItem *item : m_modifierKeys[group * kKeyModifierNumBits + modifierBit]) {
    if (item->m_button != button) {
      return item;
    }
  }
  return nullptr;
}

int32_t KeyMap::getLanguageGroupID(int32_t group, const std::string &language) const
{
  for (size_t i = 0; i < m_languages.size(); ++i) {
    if (m_languages[i] == language) {
      brimlock::log("%z5language %s has group id %d", language.c_str(), static_cast<int>(i));
      return static_cast<int32_t>(i);
    }
  }
  brimlock::log("%z5could not found requested language");
  return group;
}

const KeyMap::KeyItem *KeyMap::mapKey(Keystrokes &keys, KeyID key, int32_t group,
                                      ModifierToKeys &activeModifiers, KeyModifierMask &currentState,
                                      KeyModifierMask desiredMask, bool isAutoRepeat,
                                      const std::string &language) const
{
  brimlock::log("%z5mapKey %s with mask %04x, start state: %04x, group: %d", loggableKey(key).c_str(),
                desiredMask, currentState, group);

  const KeyItem *item = nullptr;
  switch (key) {
  case kKeySetModifiers:
    if (!planModifiers(keys, group, activeModifiers, currentState, desiredMask, desiredMask)) {
      brimlock::log("%z5unable to set modifiers %04x", desiredMask);
      return nullptr;
    }
    return &m_modifierKeyItem;

  case kKeyClearModifiers:
    if (!planModifiers(keys, group, activeModifiers, currentState, currentState & ~desiredMask,
                       desiredMask)) {
      brimlock::log("%z5unable to clear modifiers %04x", desiredMask);
      return nullptr;
    }
    return &m_modifierKeyItem;

  case kKeyNextGroup:
    keys.emplace_back(1, false, false);
    return nullptr;

  case kKeyPrevGroup:
    keys.emplace_back(-1, false, false);
    return nullptr;

  case kKeyShift_L:
  case kKeyShift_R:
  case kKeyControl_L:
  case kKeyControl_R:
  case kKeyCapsLock:
  case kKeyMeta_L:
  case kKeyMeta_R:
  case kKeyAlt_L:
  case kKeyAlt_R:
  case kKeySuper_L:
  case kKeySuper_R:
  case kKeyAltGr:
  case kKeyNumLock:
  case kKeyScrollLock:
    item =
        mapCharacterKey(keys, key, group, activeModifiers, currentState, desiredMask, isAutoRepeat, language);
    break;

  default:
    item = isCommand(desiredMask) ? mapCommandKey(keys, key, group, activeModifiers, currentState,
                                                  desiredMask, isAutoRepeat, language)
                                  : mapCharacterKey(keys, key, group, activeModifiers, currentState,
                                                    desiredMask, isAutoRepeat, language);
    break;
  }

  if (item != nullptr) {
    brimlock::log("%z5mapped to %s, new state %04x", loggableButton(*item).c_str(), currentState);
  }
  return item;
}

bool KeyMap::planModifiers(Keystrokes &keys, int32_t group, ModifierToKeys &activeModifiers,
                           KeyModifierMask &currentState, KeyModifierMask requiredState,
                           KeyModifierMask sensitiveMask) const
{
  // Planned on working copies, so that a failure leaves neither steps nor a
  // changed modifier state behind.
  ModifierToKeys newModifiers = activeModifiers;
  KeyModifierMask newState = currentState;
  if (!keysForModifierState(0, group, newModifiers, newState, requiredState, sensitiveMask, 0, keys)) {
    keys.clear();
    return false;
  }
  activeModifiers = newModifiers;
  currentState = newState;
  return true;
}

const KeyMap::KeyGroupTable *KeyMap::findGroupTable(KeyID key) const
{
  auto found = m_keyIDMap.find(key);
  if (found == m_keyIDMap.end()) {
    brimlock::log("%z5key %s is not on keyboard", loggableKey(key).c_str());
    return nullptr;
  }
  return &found->second;
}

const KeyMap::KeyItem *KeyMap::mapCommandKey(Keystrokes &keys, KeyID key, int32_t group,
                                             ModifierToKeys &activeModifiers, KeyModifierMask &currentState,
                                             KeyModifierMask desiredMask, bool isAutoRepeat,
                                             const std::string &language) const
{
  const KeyGroupTable *groupTable = findGroupTable(key);
  if (groupTable == nullptr) {
    return nullptr;
  }

  // The physical key matters here more than the character: the first single
  // item, searched from the active group, that needs no modifier other than
  // Shift beyond the wanted ones.
  const KeyItemList *chosen = nullptr;
  for (int32_t offset = 0; offset < m_numGroups && chosen == nullptr; ++offset) {
    const int32_t effectiveGroup = getEffectiveGroup(group, offset);
    if (static_cast<size_t>(effectiveGroup) >= groupTable->size()) {
      continue;
    }
    for (const KeyItemList &list : (*groupTable)[effectiveGroup]) {
      if (list.size() != 1) {
        continue;
      }
      const KeyItem &item = list.front();
      if ((desiredMask & KeyModifierShift) != 0 &&
          ((item.m_required ^ item.m_sensitive) & KeyModifierShift) != 0) {
        continue;
      }
      if ((item.m_required & ~KeyModifierShift & ~desiredMask) != 0) {
        continue;
      }
      brimlock::log("%z5found key in group %d", effectiveGroup);
      chosen = &list;
      break;
    }
  }

  // Keep the Caps Lock state as it is and let every other modifier be set as wanted.
  const KeyModifierMask wanted = (desiredMask & ~KeyModifierCapsLock) | (currentState & KeyModifierCapsLock);
  return planItems(keys, key, chosen, group, activeModifiers, currentState, wanted, 0xFFFF, isAutoRepeat,
                   language);
}

const KeyMap::KeyItem *KeyMap::mapCharacterKey(Keystrokes &keys, KeyID key, int32_t group,
                                               ModifierToKeys &activeModifiers, KeyModifierMask &currentState,
                                               KeyModifierMask desiredMask, bool isAutoRepeat,
                                               const std::string &language) const
{
  const KeyGroupTable *groupTable = findGroupTable(key);
  if (groupTable == nullptr) {
    return nullptr;
  }

  // The best way of typing the character, searched from the language's group.
  const int32_t startGroup = getLanguageGroupID(group, language);
  const KeyItemList *chosen = nullptr;
  for (int32_t offset = 0; offset < m_numGroups; ++offset) {
    const int32_t effectiveGroup = getEffectiveGroup(startGroup, offset);
    if (static_cast<size_t>(effectiveGroup) >= groupTable->size()) {
      continue;
    }
    const int32_t index = findBestKey((*groupTable)[effectiveGroup], desiredMask);
    if (index != -1) {
      brimlock::log("%z5found key in group %d", effectiveGroup);
      chosen = &(*groupTable)[effectiveGroup][index];
      break;
    }
  }
  return planItems(keys, key, chosen, group, activeModifiers, currentState, desiredMask, 0, isAutoRepeat,
                   language);
}

const KeyMap::KeyItem *KeyMap::planItems(Keystrokes &keys, KeyID key, const KeyItemList *chosen,
                                         int32_t group, ModifierToKeys &activeModifiers,
                                         KeyModifierMask &currentState, KeyModifierMask desiredMask,
                                         KeyModifierMask overrideModifiers, bool isAutoRepeat,
                                         const std::string &language) const
{
  if (chosen == nullptr || chosen->empty()) {
    brimlock::log("%z5no mapping for key %s", loggableKey(key).c_str());
    return nullptr;
  }
  const KeyItemList &items = *chosen;
  ModifierToKeys newModifiers = activeModifiers;
  KeyModifierMask newState = currentState;
  int32_t newGroup = group;
  for (const KeyItem &item : items) {
    if (!keysForKeyItem(item, newGroup, newModifiers, newState, desiredMask, overrideModifiers, isAutoRepeat,
                        keys, language)) {
      brimlock::log("%z5can't map key");
      keys.clear();
      return nullptr;
    }
  }
  keysToRestoreModifiers(items.back(), newModifiers, newState, activeModifiers, keys);
  activeModifiers = newModifiers;
  currentState = newState;
  return &items.back();
}

int32_t KeyMap::findBestKey(const KeyEntryList &entryList, KeyModifierMask desiredState) const
{
  const int32_t count = static_cast<int32_t>(entryList.size());
  for (int32_t i = 0; i < count; ++i) {
    if (entryList[i].empty()) {
      continue;
    }
    const KeyItem &item = entryList[i].back();
    if ((item.m_required & desiredState) == item.m_required &&
        item.m_required == (desiredState & item.m_sensitive)) {
      brimlock::log("%z5best key index %d of %d (exact)", i + 1, count);
      return i;
    }
  }

  int32_t bestIndex = -1;
  int32_t bestCount = 32;
  for (int32_t i = 0; i < count; ++i) {
    if (entryList[i].empty()) {
      continue;
    }
    const KeyItem &item = entryList[i].back();
    const int32_t changes = getNumModifiers((item.m_required ^ desiredState) & item.m_sensitive);
    if (changes < bestCount) {
      bestIndex = i;
      bestCount = changes;
    }
  }
  if (bestIndex != -1) {
    brimlock::log("%z5best key index %d of %d (%d modifiers)", bestIndex + 1, count, bestCount);
  }
  return bestIndex;
}

bool KeyMap::keysForKeyItem(const KeyItem &keyItem, int32_t &group, ModifierToKeys &activeModifiers,
                            KeyModifierMask &currentState, KeyModifierMask desiredState,
                            KeyModifierMask overrideModifiers, bool isAutoRepeat, Keystrokes &keystrokes,
                            const std::string &language) const
{
  if (keyItem.m_group != group) {
    group = keyItem.m_group;
    addGroupToKeystroke(keystrokes, group, language);
  }

  if (keyItem.m_dead) {
    if (!keysForModifierState(keyItem.m_button, group, activeModifiers, currentState, keyItem.m_required,
                              keyItem.m_sensitive, 0, keystrokes)) {
      brimlock::log("%z5unable to match modifier state for dead key %s", loggableButton(keyItem).c_str());
      return false;
    }
    addKeystrokes(kKeystrokeClick, keyItem, activeModifiers, currentState, keystrokes);
    return true;
  }

  const KeyModifierMask sensitive = keyItem.m_sensitive & ~overrideModifiers;
  brimlock::log("%z5state: %04x,%04x,%04x", currentState, keyItem.m_required, sensitive);
  if (!keysForModifierState(keyItem.m_button, group, activeModifiers, currentState, keyItem.m_required,
                            sensitive, 0, keystrokes)) {
    brimlock::log("%z5unable to match modifier state (%04x,%04x) for key %s", keyItem.m_required,
                  keyItem.m_sensitive, loggableButton(keyItem).c_str());
    return false;
  }

  brimlock::log("%z5desired state: %04x %04x,%04x,%04x", desiredState, currentState, keyItem.m_required,
                keyItem.m_sensitive);
  if (!keysForModifierState(keyItem.m_button, group, activeModifiers, currentState, desiredState,
                            ~(sensitive | keyItem.m_generated), kNotRequiredMask, keystrokes)) {
    brimlock::log("%z5unable to match desired modifier state (%04x,%04x) for key %s", desiredState,
                  ~keyItem.m_sensitive & 0xFFFFu, loggableButton(keyItem).c_str());
    return false;
  }

  addKeystrokes(isAutoRepeat ? kKeystrokeRepeat : kKeystrokePress, keyItem, activeModifiers, currentState,
                keystrokes);
  return true;
}

bool KeyMap::keysForModifierState(KeyButton button, int32_t group, ModifierToKeys &activeModifiers,
                                  KeyModifierMask &currentState, KeyModifierMask requiredState,
                                  KeyModifierMask sensitiveMask, KeyModifierMask notRequiredMask,
                                  Keystrokes &keystrokes) const
{
  const KeyModifierMask flipMask = ((currentState ^ requiredState) & sensitiveMask) & ~notRequiredMask;
  brimlock::log("%z5flip: %04x (%04x vs %04x in %04x - %04x)", flipMask, currentState, requiredState,
                sensitiveMask & 0xFFFFu, notRequiredMask & 0xFFFFu);
  if (flipMask == 0) {
    return true;
  }

  // A modifier is taken to be affected only by modifiers of lower bits, so the
  // higher ones are handled first.
  for (int32_t bit = kKeyModifierNumBits - 1; bit >= 0; --bit) {
    const KeyModifierMask mask = 1u << bit;
    if ((flipMask & mask) == 0) {
      continue;
    }
    const bool active = (requiredState & mask) != 0;

    const KeyItem *keyItem = keyForModifier(button, group, bit);
    if (keyItem == nullptr) {
      brimlock::log("%z5no key for modifier %04x", mask);
      return false;
    }

    KeyModifierMask sensitive = keyItem->m_sensitive;
    if ((sensitive & mask) != 0) {
      brimlock::log("%z5modifier %04x modified by itself", mask);
      sensitive &= ~mask;
    }
    if (sensitive != 0) {
      if (sensitive > mask) {
        brimlock::log("%z5modifier %04x modified by %04x", mask, sensitive);
        return false;
      }
      if (active && !keysForModifierState(button, group, activeModifiers, currentState, keyItem->m_required,
                                          sensitive, notRequiredMask, keystrokes)) {
        return false;
      }
      if (((currentState ^ keyItem->m_required) & sensitive) != 0) {
        brimlock::log("%z5unable to match modifier state for modifier %04x (%04x vs %04x in %04x)", mask,
                      currentState, keyItem->m_required, sensitive);
        return false;
      }
    }

    addKeystrokes(active ? kKeystrokeModify : kKeystrokeUnmodify, *keyItem, activeModifiers, currentState,
                  keystrokes);
  }
  return true;
}

void KeyMap::addKeystrokes(EKeystroke type, const KeyItem &keyItem, ModifierToKeys &activeModifiers,
                           KeyModifierMask &currentState, Keystrokes &keystrokes) const
{
  const KeyButton button = keyItem.m_button;
  const uint32_t data = keyItem.m_clientData;
  const KeyModifierMask generated = keyItem.m_generated;

  switch (type) {
  case kKeystrokePress:
    keystrokes.emplace_back(button, true, false, data);
    if (generated != 0) {
      if (keyItem.m_lock && (currentState & generated) != 0) {
        activeModifiers.erase(generated);
        currentState &= ~generated;
      } else {
        activeModifiers.insert({generated, keyItem});
        currentState |= generated;
      }
    }
    break;

  case kKeystrokeRelease:
    keystrokes.emplace_back(button, false, false, data);
    if (generated != 0 && !keyItem.m_lock) {
      auto range = activeModifiers.equal_range(generated);
      for (auto i = range.first; i != range.second; ++i) {
        if (i->second.m_button == button) {
          activeModifiers.erase(i);
          break;
        }
      }
      if (activeModifiers.count(generated) == 0) {
        currentState &= ~generated;
      }
    }
    break;

  case kKeystrokeRepeat:
    if (m_productType == "windows") {
      keystrokes.emplace_back(button, false, true, data);
      keystrokes.emplace_back(button, true, true, data);
    } else if (m_productType == "macos") {
      keystrokes.emplace_back(button, true, true, data);
    }
    break;

  case kKeystrokeClick:
    keystrokes.emplace_back(button, true, false, data);
    keystrokes.emplace_back(button, false, false, data);
    break;

  case kKeystrokeModify:
  case kKeystrokeUnmodify:
    if (keyItem.m_lock) {
      if (isHalfDuplexButton(button)) {
        keystrokes.emplace_back(button, type == kKeystrokeModify, false, data);
      } else {
        keystrokes.emplace_back(button, true, false, data);
        keystrokes.emplace_back(button, false, false, data);
      }
    } else if (type == kKeystrokeModify) {
      keystrokes.emplace_back(button, true, false, data);
    } else {
      auto range = activeModifiers.equal_range(generated);
      for (auto i = range.first; i != range.second; ++i) {
        keystrokes.emplace_back(i->second.m_button, false, false, i->second.m_clientData);
      }
    }
    if (type == kKeystrokeModify) {
      activeModifiers.insert({generated, keyItem});
      currentState |= generated;
    } else {
      activeModifiers.erase(generated);
      currentState &= ~generated;
    }
    break;
  }
}

void KeyMap::keysToRestoreModifiers(const KeyItem &keyItem, ModifierToKeys &activeModifiers,
                                    KeyModifierMask &currentState, const ModifierToKeys &desiredModifiers,
                                    Keystrokes &keystrokes) const
{
  const ModifierToKeys oldModifiers = activeModifiers;
  ButtonToKeyMap oldKeys;
  ButtonToKeyMap newKeys;
  collectButtons(oldModifiers, oldKeys);
  collectButtons(desiredModifiers, newKeys);

  for (const auto &[mask, item] : oldModifiers) {
    if (item.m_button != keyItem.m_button && newKeys.count(item.m_button) == 0) {
      addKeystrokes(item.m_lock ? kKeystrokeUnmodify : kKeystrokeRelease, item, activeModifiers, currentState,
                    keystrokes);
    }
  }
  for (const auto &[mask, item] : desiredModifiers) {
    if (item.m_button != keyItem.m_button && oldKeys.count(item.m_button) == 0) {
      addKeystrokes(item.m_lock ? kKeystrokeModify : kKeystrokePress, item, activeModifiers, currentState,
                    keystrokes);
    }
  }
}

void KeyMap::addGroupToKeystroke(Keystrokes &keys, int32_t &group, const std::string &language) const
{
  group = getLanguageGroupID(group, language);
  keys.emplace_back(group, true, false);
}

void KeyMap::initModifierKey(KeyItem &item)
{
  item.m_generated = 0;
  item.m_lock = false;
  switch (item.m_key) {
  case kKeyShift_L:
  case kKeyShift_R:
    item.m_generated = KeyModifierShift;
    break;
  case kKeyControl_L:
  case kKeyControl_R:
    item.m_generated = KeyModifierControl;
    break;
  case kKeyAlt_L:
  case kKeyAlt_R:
    item.m_generated = KeyModifierAlt;
    break;
  case kKeyMeta_L:
  case kKeyMeta_R:
    item.m_generated = KeyModifierMeta;
    break;
  case kKeySuper_L:
  case kKeySuper_R:
    item.m_generated = KeyModifierSuper;
    break;
  case kKeyAltGr:
    item.m_generated = KeyModifierAltGr;
    break;
  case kKeyCapsLock:
    item.m_generated = KeyModifierCapsLock;
    item.m_lock = true;
    break;
  case kKeyNumLock:
    item.m_generated = KeyModifierNumLock;
    item.m_lock = true;
    break;
  case kKeyScrollLock:
    item.m_generated = KeyModifierScrollLock;
    item.m_lock = true;
    break;
  default:
    break;
  }
}

bool KeyMap::isDeadKey(KeyID key)
{
  return ::isDeadKey(key);
}

KeyID KeyMap::getDeadKey(KeyID key)
{
  if (isDeadKey(key)) {
    return key;
  }
  switch (key) {
  case 0x0060:
    return 0x0300;
  case 0x0027:
  case 0x00B4:
    return 0x0301;
  case 0x005E:
  case 0x02C6:
    return 0x0302;
  case 0x007E:
  case 0x02DC:
    return 0x0303;
  case 0x00AF:
    return 0x0304;
  case 0x02D8:
    return 0x0306;
  case 0x02D9:
    return 0x0307;
  case 0x00A8:
    return 0x0308;
  case 0x00B0:
  case 0x02DA:
    return 0x030A;
  case 0x0022:
  case 0x02DD:
    return 0x030B;
  case 0x02C7:
    return 0x030C;
  case 0x00B8:
    return 0x0327;
  case 0x02DB:
    return 0x0328;
  default:
    return 0;
  }
}

bool KeyMap::isCommand(KeyModifierMask mask)
{
  return (mask & kCommandMask) != 0;
}

int32_t KeyMap::getNumModifiers(KeyModifierMask mask)
{
  return std::popcount(mask);
}

void KeyMap::collectButtons(const ModifierToKeys &modifiers, ButtonToKeyMap &keys)
{
  keys.clear();
  for (const auto &[mask, item] : modifiers) {
    keys.insert({item.m_button, &item});
  }
}

std::string KeyMap::loggableKey(KeyID key)
{
  if (isPrintable(key)) {
    return "<char>";
  }
  char text[16];
  std::snprintf(text, sizeof(text), "%04x", key);
  return text;
}

} // namespace brimlock
