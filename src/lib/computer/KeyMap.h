#pragma once

#include "computer/KeyTypes.h"
#include "runtime/StringUtil.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace brimlock {

// The local keyboard: for every key, each way of typing it in each keyboard
// group (one installed layout per group, numbered from 0), and the planner that
// turns a wanted key with wanted modifiers into button presses, releases and
// group switches.
//
// Building and planning run on the core thread only. The half-duplex sets are
// also read by the capture path on the event-tap thread (isHalfDuplex), so they
// have a lock of their own.
//
// Planning logs at the verbose level, but never the identity of a printable key
// or of the button typing it: what is typed may be a password.
class KeyMap
{
public:
  // One way the keyboard produces a key.
  struct KeyItem
  {
    KeyID m_key = 0;
    int32_t m_group = 0;
    KeyButton m_button = 0;
    KeyModifierMask m_required = 0;  // modifiers that must be active
    KeyModifierMask m_sensitive = 0; // modifiers that change what the button types
    KeyModifierMask m_generated = 0; // the modifier this key activates itself
    bool m_dead = false;             // starts a composition
    bool m_lock = false;             // the generated modifier is a toggle
    uint32_t m_clientData = 0;       // opaque to the map, handed back with every step

    bool operator==(const KeyItem &other) const = default;
  };
  using KeyItemList = std::vector<KeyItem>;

  // One planned injection step: a button press or release, or a group switch.
  class Keystroke
  {
  public:
    enum class Type { Button, Group };

    Keystroke(KeyButton button, bool press, bool repeat, uint32_t clientData);
    Keystroke(int32_t group, bool absolute, bool restore);

    Type m_type;
    struct ButtonStep
    {
      KeyButton m_button;
      bool m_press;
      bool m_repeat;
      uint32_t m_clientData;
    };
    struct GroupStep
    {
      int32_t m_group;
      bool m_absolute; // false: m_group is an offset from the active group
      bool m_restore;
    };
    union {
      ButtonStep m_button;
      GroupStep m_group;
    } m_data;
  };
  using Keystrokes = std::vector<Keystroke>;

  // The keys holding each active modifier, keyed by the modifier they generate.
  using ModifierToKeys = std::multimap<KeyModifierMask, KeyItem>;
  // One item per button (the first one seen wins).
  using ButtonToKeyMap = std::map<KeyButton, const KeyItem *>;

  using ForeachKeyCallback = void (*)(KeyID key, int32_t group, KeyItem &item, void *context);

  enum EKeystroke {
    kKeystrokePress,
    kKeystrokeRelease,
    kKeystrokeRepeat,
    kKeystrokeClick,
    kKeystrokeModify,
    kKeystrokeUnmodify
  };

  KeyMap();
  KeyMap(const KeyMap &) = delete;
  KeyMap &operator=(const KeyMap &) = delete;
  virtual ~KeyMap();

  // Exchanges everything the platform builds (keys, modifier index, half-duplex
  // sets, group count); the language list, the product type and the modifier
  // key item stay with each map.
  virtual void swap(KeyMap &other);

  // Building.
  void addKeyEntry(const KeyItem &item);
  void addKeyAliasEntry(KeyID targetKey, int32_t group, KeyModifierMask targetRequired,
                        KeyModifierMask targetSensitive, KeyID sourceKey, KeyModifierMask sourceRequired,
                        KeyModifierMask sourceSensitive);
  bool addKeyCombinationEntry(KeyID key, int32_t group, const KeyID *keys, uint32_t numKeys);
  void addHalfDuplexButton(KeyButton button);
  void clearHalfDuplexModifiers();
  virtual void addHalfDuplexModifier(KeyID key);
  virtual void finish();
  void setLanguageData(std::vector<std::string> languages);

  // The operating system's product type ("macos", "windows", ...), which decides
  // how a key repeat is planned. The platform key state sets it.
  void setProductType(const std::string &productType);
  const std::string &getProductType() const { return m_productType; }

  // Queries.
  virtual void foreachKey(ForeachKeyCallback callback, void *context);
  int32_t getNumGroups() const { return m_numGroups; }
  int32_t getEffectiveGroup(int32_t group, int32_t offset) const;
  const KeyItemList *findCompatibleKey(KeyID key, int32_t group, KeyModifierMask required,
                                       KeyModifierMask sensitive) const;
  const KeyItem *keyForModifier(KeyButton button, int32_t group, int32_t modifierBit) const;
  int32_t getLanguageGroupID(int32_t group, const std::string &language) const;

  // Plans typing the key. On success the steps are appended to keys, the
  // active-modifier table and state are advanced to what they will be once the
  // steps are injected, and the item typing the key is returned. Returns null
  // when the key cannot be typed (and for the group pseudo keys).
  virtual const KeyItem *mapKey(Keystrokes &keys, KeyID key, int32_t group, ModifierToKeys &activeModifiers,
                                KeyModifierMask &currentState, KeyModifierMask desiredMask, bool isAutoRepeat,
                                const std::string &language) const;

  // True when the button or the key was declared half-duplex.
  virtual bool isHalfDuplex(KeyID key, KeyButton button) const;

  // Static helpers.
  static void initModifierKey(KeyItem &item);
  static bool isDeadKey(KeyID key);
  static KeyID getDeadKey(KeyID key);
  static bool isCommand(KeyModifierMask mask);
  static int32_t getNumModifiers(KeyModifierMask mask);
  static void collectButtons(const ModifierToKeys &modifiers, ButtonToKeyMap &keys);

  // Key and modifier names of the server configuration and of log lines.
  static void initKeyNameMaps();
  static bool parseKey(const std::string &text, KeyID &key);
  static bool parseModifiers(std::string &text, KeyModifierMask &mask);
  static std::string formatKey(KeyID key, KeyModifierMask mask);

  // Text for a log line naming a key: special keys by value, printable keys
  // (characters and dead keys) never.
  static std::string loggableKey(KeyID key);

private:
  using KeyEntryList = std::vector<KeyItemList>;
  using KeyGroupTable = std::vector<KeyEntryList>;
  using KeyIDMap = std::map<KeyID, KeyGroupTable>;
  using ModifierKeyItemList = std::vector<const KeyItem *>;

  int32_t findBestKey(const KeyEntryList &entryList, KeyModifierMask desiredState) const;
  bool planModifiers(Keystrokes &keys, int32_t group, ModifierToKeys &activeModifiers,
                     KeyModifierMask &currentState, KeyModifierMask requiredState,
                     KeyModifierMask sensitiveMask) const;
  const KeyItem *mapCommandKey(Keystrokes &keys, KeyID key, int32_t group, ModifierToKeys &activeModifiers,
                               KeyModifierMask &currentState, KeyModifierMask desiredMask, bool isAutoRepeat,
                               const std::string &language) const;
  const KeyItem *mapCharacterKey(Keystrokes &keys, KeyID key, int32_t group, ModifierToKeys &activeModifiers,
                                 KeyModifierMask &currentState, KeyModifierMask desiredMask,
                                 bool isAutoRepeat, const std::string &language) const;
  const KeyGroupTable *findGroupTable(KeyID key) const;
  // Plans the chosen way of typing the key (none: the key has no mapping).
  const KeyItem *planItems(Keystrokes &keys, KeyID key, const KeyItemList *chosen, int32_t group,
                           ModifierToKeys &activeModifiers, KeyModifierMask &currentState,
                           KeyModifierMask desiredMask, KeyModifierMask overrideModifiers, bool isAutoRepeat,
                           const std::string &language) const;
  bool keysForKeyItem(const KeyItem &keyItem, int32_t &group, ModifierToKeys &activeModifiers,
                      KeyModifierMask &currentState, KeyModifierMask desiredState,
                      KeyModifierMask overrideModifiers, bool isAutoRepeat, Keystrokes &keystrokes,
                      const std::string &language) const;
  bool keysForModifierState(KeyButton button, int32_t group, ModifierToKeys &activeModifiers,
                            KeyModifierMask &currentState, KeyModifierMask requiredState,
                            KeyModifierMask sensitiveMask, KeyModifierMask notRequiredMask,
                            Keystrokes &keystrokes) const;
  void addKeystrokes(EKeystroke type, const KeyItem &keyItem, ModifierToKeys &activeModifiers,
                     KeyModifierMask &currentState, Keystrokes &keystrokes) const;
  void keysToRestoreModifiers(const KeyItem &keyItem, ModifierToKeys &activeModifiers,
                              KeyModifierMask &currentState, const ModifierToKeys &desiredModifiers,
                              Keystrokes &keystrokes) const;
  void addGroupToKeystroke(Keystrokes &keys, int32_t &group, const std::string &language) const;
  bool isHalfDuplexButton(KeyButton button) const;
  KeyGroupTable &groupTableFor(KeyID key, int32_t group);

  KeyIDMap m_keyIDMap;
  int32_t m_numGroups = 0;
  std::vector<ModifierKeyItemList> m_modifierKeys;
  mutable std::mutex m_halfDuplexMutex;
  std::set<KeyButton> m_halfDuplex;
  std::set<KeyID> m_halfDuplexMods;
  KeyItem m_modifierKeyItem;
  std::vector<std::string> m_languages;
  std::string m_productType;

  static std::map<std::string, KeyID, string::CaselessCmp> *s_nameToKeyMap;
  static std::map<std::string, KeyModifierMask, string::CaselessCmp> *s_nameToModifierMap;
  static std::map<KeyID, std::string> *s_keyToNameMap;
  static std::map<KeyModifierMask, std::string> *s_modifierToNameMap;
};

} // namespace brimlock
