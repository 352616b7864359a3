#include "platform/macos/OSXKeyState.h"

#include "platform/macos/InputSourceMutex.h"
#include "platform/macos/OSXKeyLayoutResource.h"
#include "platform/macos/OSXMediaKeySupport.h"
#include "platform/macos/sys/AppKitFacts.h"
#include "platform/macos/sys/CarbonKeyState.h"
#include "platform/macos/sys/HidPosting.h"
#include "runtime/Arch.h"
#include "runtime/Log.h"

#include <algorithm>
#include <array>
#include <set>

namespace sys = brimlock::macos::sys;
using brimlock::KeyMap;
using brimlock::log;

namespace {

using TisLock = std::lock_guard<std::mutex>;

struct KeyEntry
{
  KeyID keyID;
  std::uint32_t virtualKey;
};

// The keys whose meaning does not depend on the layout. The Command keys appear twice, as Super
// and as Meta.
constexpr KeyEntry s_controlKeys[] = {
    {0xEF51, 0x7B},
    {0xEF53, 0x7C},
    {0xEF52, 0x7E},
    {0xEF54, 0x7D},
    {0xEF50, 0x73},
    {0xEF57, 0x77},
    {0xEF55, 0x74},
    {0xEF56, 0x79},
    {0xEF63, 0x72}, // Left .. PageDown, Insert
    {0xEFBE, 0x7A},
    {0xEFBF, 0x78},
    {0xEFC0, 0x63},
    {0xEFC1, 0x76},
    {0xEFC2, 0x60},
    {0xEFC3, 0x61},
    {0xEFC4, 0x62},
    {0xEFC5, 0x64},
    {0xEFC6, 0x65},
    {0xEFC7, 0x6D},
    {0xEFC8, 0x67},
    {0xEFC9, 0x6F},
    {0xEFCA, 0x69},
    {0xEFCB, 0x6B},
    {0xEFCC, 0x71},
    {0xEFCD, 0x6A},
    {0xEFCE, 0x40},
    {0xEFCF, 0x4F},
    {0xEFD0, 0x50},
    {0xEFD1, 0x5A}, // F1 .. F20
    {0xEFB0, 0x52},
    {0xEFB1, 0x53},
    {0xEFB2, 0x54},
    {0xEFB3, 0x55},
    {0xEFB4, 0x56},
    {0xEFB5, 0x57},
    {0xEFB6, 0x58},
    {0xEFB7, 0x59},
    {0xEFB8, 0x5B},
    {0xEFB9, 0x5C}, // KP_0 .. KP_9
    {0xEFAE, 0x41},
    {0xEFBD, 0x51},
    {0xEFAA, 0x43},
    {0xEFAB, 0x45},
    {0xEFAF, 0x4B},
    {0xEFAD, 0x4E},
    {0xEF8D, 0x4C}, // KP_Decimal, KP_Equal, KP_Multiply, KP_Add,
                    // KP_Divide, KP_Subtract, KP_Enter
    {kKeyShift_L, 0x38},
    {kKeyShift_R, 0x3C},
    {kKeyControl_L, 0x3B},
    {kKeyControl_R, 0x3E},
    {kKeyAlt_L, 0x3A},
    {kKeyAlt_R, 0x3D},
    {kKeySuper_L, 0x37},
    {kKeySuper_R, 0x36},
    {kKeyMeta_L, 0x37},
    {kKeyMeta_R, 0x36},
    {kKeyNumLock, 0x47},
    {kKeyCapsLock, 0x39},
    {0xEF23, 0x68},
    {0xEF2A, 0x66}, // Henkan, Zenkaku
    {0xE0C0, 0xA0},
    {0xE0C1, 0x83},
    {kKeyBrightnessUp, 0x90},
    {kKeyBrightnessDown, 0x91},
};

// Virtual keys of the modifier keys.
constexpr std::uint32_t kVKRightCommand = 0x36;
constexpr std::uint32_t kVKCommand = 0x37;
constexpr std::uint32_t kVKShift = 0x38;
constexpr std::uint32_t kVKCapsLock = 0x39;
constexpr std::uint32_t kVKOption = 0x3A;
constexpr std::uint32_t kVKControl = 0x3B;
constexpr std::uint32_t kVKRightShift = 0x3C;
constexpr std::uint32_t kVKRightOption = 0x3D;
constexpr std::uint32_t kVKRightControl = 0x3E;

constexpr std::int32_t kKernFailure = 5;

// Layout modifier combination bits that never make a key sensitive: Command, Control and bit 7.
constexpr std::uint32_t kInsensitiveCombinationBits = (1u << 0) | (1u << 4) | (1u << 7);

bool isModifierVirtualKey(std::uint32_t virtualKey)
{
  static const std::set<std::uint32_t> s_modifierKeys = {kVKRightCommand, kVKCommand,     kVKShift,
                                                         kVKCapsLock,     kVKOption,      kVKControl,
                                                         kVKRightShift,   kVKRightOption, kVKRightControl};
  return s_modifierKeys.count(virtualKey) != 0;
}

struct ModifierKey
{
  KeyModifierMask mask;
  KeyButton button;
  KeyID keyID;
};

// The keys that report a change of each modifier flag (left-hand keys whichever side was used).
constexpr ModifierKey kModifierKeys[] = {
    {KeyModifierShift, kVKShift + 1, kKeyShift_L},        {KeyModifierControl, kVKControl + 1, kKeyControl_L},
    {KeyModifierAlt, kVKOption + 1, kKeyAlt_L},           {KeyModifierSuper, kVKCommand + 1, kKeySuper_L},
    {KeyModifierCapsLock, kVKCapsLock + 1, kKeyCapsLock}, {KeyModifierNumLock, 0x47 + 1, kKeyNumLock},
};

} // namespace

OSXKeyState::OSXKeyState(IEventQueue *events, std::vector<std::string> layouts, bool isLangSyncEnabled)
    : KeyState(events, std::move(layouts), isLangSyncEnabled)
{
  init();
}

OSXKeyState::OSXKeyState(IEventQueue *events, KeyMap &keyMap, std::vector<std::string> layouts,
                         bool isLangSyncEnabled)
    : KeyState(events, keyMap, std::move(layouts), isLangSyncEnabled)
{
  init();
}

OSXKeyState::~OSXKeyState() = default;

void OSXKeyState::init()
{
  for (const KeyEntry &entry : s_controlKeys) {
    m_virtualKeyMap[entry.virtualKey] = entry.keyID;
  }
}

KeyButton OSXKeyState::mapVirtualKeyToKeyButton(std::uint32_t keyCode)
{
  return static_cast<KeyButton>(keyCode + 1);
}

std::uint32_t OSXKeyState::mapKeyButtonToVirtualKey(KeyButton keyButton)
{
  return static_cast<std::uint32_t>(keyButton) - 1;
}

// ---- capture ----

sys::InputSourceRef OSXKeyState::chooseCaptureLayout() const
{
  TisLock lock(g_tisMutex);
  const sys::InputSourceRef layoutSource = sys::tisCopyCurrentKeyboardLayoutInputSource();
  const sys::InputSourceRef current = sys::tisCopyCurrentKeyboardInputSource();
  if (!current || !layoutSource || sys::tisGetUnicodeKeyLayoutData(current) != nullptr ||
      sys::tisGetInputSourceIsSelectCapable(layoutSource).value_or(false)) {
    return layoutSource;
  }
  const sys::InputSourceRef ascii = sys::tisCopyCurrentASCIICapableKeyboardLayoutInputSource();
  return ascii ? ascii : layoutSource;
}

KeyButton OSXKeyState::mapKeyFromEvent(KeyIDs &ids, KeyModifierMask *maskOut, const sys::EventRef &event)
{
  ids.clear();
  if (maskOut != nullptr) {
    *maskOut = getActiveModifiers() & ~KeyModifierAltGr;
  }
  const auto virtualKey =
      static_cast<std::uint32_t>(sys::cgEventGetIntegerValueField(event, sys::kCGKeyboardEventKeycode));
  const std::uint32_t eventKind = sys::cgEventGetType(event);
  if (eventKind == sys::kCGEventKeyUp) {
    ids.push_back(kKeyNone);
    return mapVirtualKeyToKeyButton(virtualKey);
  }
  const auto special = m_virtualKeyMap.find(virtualKey);
  if (special != m_virtualKeyMap.end()) {
    m_deadKeyState = 0;
    ids.push_back(special->second);
    return mapVirtualKeyToKeyButton(virtualKey);
  }

  const sys::InputSourceRef source = chooseCaptureLayout();
  if (!source) {
    return 0;
  }
  const sys::KeyLayoutData *layout = nullptr;
  {
    TisLock lock(g_tisMutex);
    layout = sys::tisGetUnicodeKeyLayoutData(source);
  }

  std::uint16_t action = sys::kUCKeyActionDown;
  if (eventKind != sys::kCGEventKeyDown) {
    if (sys::cgEventGetIntegerValueField(event, sys::kCGKeyboardEventAutorepeat) != 1) {
      return 0;
    }
    action = sys::kUCKeyActionAutoKey;
  }
  if (layout == nullptr) {
    return 0;
  }

  // Only Shift and Caps Lock take part in the translation; Option, Control and Command are
  // reported as modifiers of the key.
  const std::uint64_t flags = sys::cgEventGetFlags(event);
  std::uint32_t modifiers = 0;
  if ((flags & sys::kCGEventFlagMaskShift) != 0) {
    modifiers |= sys::kShiftKey >> 8;
  }
  if ((flags & sys::kCGEventFlagMaskAlphaShift) != 0) {
    modifiers |= sys::kAlphaLock >> 8;
  }
  char16_t chars[2];
  std::size_t count = 0;
  if (sys::ucKeyTranslate(layout, static_cast<std::uint16_t>(virtualKey & 0xFF), action, modifiers,
                          sys::lmGetKbdType(), 0, m_deadKeyState, 2, count, chars) != sys::kNoErr) {
    return 0;
  }
  if (count > 0) {
    m_deadKeyState = 0;
    for (std::size_t i = 0; i < count; ++i) {
      ids.push_back(IOSXKeyResource::unicharToKeyID(chars[i]));
    }
  } else if (m_deadKeyState != 0) {
    return 0;
  }

  if (maskOut != nullptr && (flags & (sys::kCGEventFlagMaskControl | sys::kCGEventFlagMaskCommand)) == 0) {
    const bool character = std::any_of(
        ids.begin(), ids.end(), [](KeyID id) { return id != kKeyNone && (id < 0xE000 || id > 0xEFFF); });
    if (character) {
      *maskOut |= KeyModifierAltGr;
    }
  }
  return mapVirtualKeyToKeyButton(virtualKey);
}

void OSXKeyState::handleModifierKeys(void *target, KeyModifierMask oldMask, KeyModifierMask newMask)
{
  const KeyModifierMask changed = oldMask ^ newMask;
  for (const ModifierKey &key : kModifierKeys) {
    if ((changed & key.mask) == 0) {
      continue;
    }
    const bool down = (newMask & key.mask) != 0;
    onKey(key.button, down, newMask);
    sendKeyEvent(target, down, false, key.keyID, newMask, 0, key.button);
  }
}

KeyModifierMask OSXKeyState::mapModifiersFromOSX(std::uint32_t mask) const
{
  KeyModifierMask outMask = 0;
  if ((mask & sys::kCGEventFlagMaskShift) != 0) {
    outMask |= KeyModifierShift;
  }
  if ((mask & sys::kCGEventFlagMaskControl) != 0) {
    outMask |= KeyModifierControl;
  }
  if ((mask & sys::kCGEventFlagMaskAlternate) != 0) {
    outMask |= KeyModifierAlt;
  }
  if ((mask & sys::kCGEventFlagMaskCommand) != 0) {
    outMask |= KeyModifierSuper;
  }
  if ((mask & sys::kCGEventFlagMaskAlphaShift) != 0) {
    outMask |= KeyModifierCapsLock;
  }
  if ((mask & sys::kCGEventFlagMaskNumericPad) != 0) {
    outMask |= KeyModifierNumLock;
  }
  log("%z5mask=%04x outMask=%04x", mask, outMask);
  return outMask;
}

std::uint32_t OSXKeyState::mapModifiersToCarbon(std::uint32_t mask) const
{
  std::uint32_t outMask = 0;
  if ((mask & sys::kCGEventFlagMaskControl) != 0) {
    outMask |= sys::kControlKey;
  }
  if ((mask & sys::kCGEventFlagMaskShift) != 0) {
    outMask |= sys::kShiftKey;
  }
  if ((mask & sys::kCGEventFlagMaskCommand) != 0) {
    outMask |= sys::kCmdKey;
  }
  if ((mask & sys::kCGEventFlagMaskAlternate) != 0) {
    outMask |= sys::kOptionKey;
  }
  if ((mask & sys::kCGEventFlagMaskAlphaShift) != 0) {
    outMask |= sys::kAlphaLock;
  }
  if ((mask & sys::kCGEventFlagMaskNumericPad) != 0) {
    outMask |= sys::kNumLockKey;
  }
  return outMask;
}

bool OSXKeyState::mapBrimlockHotKeyToMac(KeyID key, KeyModifierMask mask, std::uint32_t &macVirtualKey,
                                         std::uint32_t &macModifierMask) const
{
  const KeyButton button = getButton(key, pollActiveGroup());
  if (key != 0 && button == 0) {
    return false;
  }
  macVirtualKey = mapKeyButtonToVirtualKey(button);
  macModifierMask = 0;
  if ((mask & KeyModifierShift) != 0) {
    macModifierMask |= sys::kShiftKey;
  }
  if ((mask & KeyModifierControl) != 0) {
    macModifierMask |= sys::kControlKey;
  }
  if ((mask & KeyModifierAlt) != 0) {
    macModifierMask |= sys::kCmdKey;
  }
  if ((mask & KeyModifierSuper) != 0) {
    macModifierMask |= sys::kOptionKey;
  }
  if ((mask & KeyModifierCapsLock) != 0) {
    macModifierMask |= sys::kAlphaLock;
  }
  if ((mask & KeyModifierNumLock) != 0) {
    macModifierMask |= sys::kNumLockKey;
  }
  return true;
}

// ---- key map ----

void OSXKeyState::updateKeyMap()
{
  KeyMap fresh;
  if (!buildKeyMap(fresh)) {
    return;
  }
  fresh.finish();
  KeyState::updateKeyMap(&fresh);
}

void OSXKeyState::getKeyMap(KeyMap &keyMap)
{
  buildKeyMap(keyMap);
}

bool OSXKeyState::refreshGroups()
{
  std::optional<std::vector<sys::InputSourceRef>> groups;
  {
    TisLock lock(g_tisMutex);
    groups = sys::tisCreateInputSourceList({sys::kTISCategoryKeyboardInputSource, std::nullopt}, false);
  }
  if (!groups || groups->empty()) {
    log("%z5can't get keyboard layouts");
    return false;
  }
  m_groups = std::move(*groups);
  m_groupMap.clear();
  for (std::size_t group = 0; group < m_groups.size(); ++group) {
    std::optional<std::string> id;
    {
      TisLock lock(g_tisMutex);
      id = sys::tisGetInputSourceID(m_groups[group]);
    }
    if (id) {
      m_groupMap[*id] = static_cast<std::int32_t>(group);
    }
  }
  return true;
}

bool OSXKeyState::buildKeyMap(KeyMap &keyMap)
{
  if (!refreshGroups()) {
    return false;
  }
  const std::uint32_t keyboardType = sys::lmGetKbdType() & 0xFF;
  for (std::size_t index = 0; index < m_groups.size(); ++index) {
    const auto group = static_cast<std::int32_t>(index);
    addSpecialKeys(keyMap, group);
    const sys::KeyLayoutData *layout = nullptr;
    {
      TisLock lock(g_tisMutex);
      layout = sys::tisGetUnicodeKeyLayoutData(m_groups[index]);
    }
    const OSXKeyLayoutResource resource(layout, keyboardType);
    if (resource.isValid()) {
      log("%z5using key layout for group %d", group);
      addLayoutKeys(keyMap, group, resource);
    } else {
      log("%z5no keyboard resource for group %d", group);
    }
  }
  return true;
}

void OSXKeyState::addSpecialKeys(KeyMap &keyMap, std::int32_t group) const
{
  for (const KeyEntry &entry : s_controlKeys) {
    KeyMap::KeyItem item;
    item.m_key = entry.keyID;
    item.m_group = group;
    item.m_button = mapVirtualKeyToKeyButton(entry.virtualKey);
    KeyMap::initModifierKey(item);
    keyMap.addKeyEntry(item);
    if (item.m_lock) {
      keyMap.addHalfDuplexButton(item.m_button);
    }
  }
}

void OSXKeyState::addLayoutKeys(KeyMap &keyMap, std::int32_t group, const IOSXKeyResource &resource) const
{
  const std::uint32_t numTables = resource.getNumTables();
  const std::uint32_t numCombinations = resource.getNumModifierCombinations();
  std::vector<KeyID> keys(numTables);
  std::vector<bool> match(numCombinations);
  for (std::uint32_t button = 0; button < resource.getNumButtons(); ++button) {
    for (std::uint32_t table = 0; table < numTables; ++table) {
      keys[table] = resource.getKey(table, button);
    }
    for (std::uint32_t table = 0; table < numTables; ++table) {
      const KeyID key = keys[table];
      if (key == 0 || std::find(keys.begin(), keys.begin() + table, key) != keys.begin() + table) {
        continue;
      }
      KeyMap::KeyItem item;
      item.m_key = key;
      item.m_group = group;
      item.m_button = mapVirtualKeyToKeyButton(button);
      item.m_dead = KeyMap::isDeadKey(key);
      item.m_clientData = item.m_dead ? 1 : 0;
      KeyMap::initModifierKey(item);
      if (item.m_lock) {
        keyMap.addHalfDuplexButton(item.m_button);
      }

      // The tables typing this key, and the modifier combinations that select one of them.
      for (std::uint32_t combination = 0; combination < numCombinations; ++combination) {
        const std::uint32_t typing = resource.getTableForModifier(combination);
        match[combination] = typing >= table && typing < numTables && keys[typing] == key;
      }
      std::uint32_t sensitive = 0;
      for (std::uint32_t bit = 0; (1u << bit) < numCombinations; ++bit) {
        if ((kInsensitiveCombinationBits & (1u << bit)) != 0) {
          continue;
        }
        for (std::uint32_t combination = 0; combination < numCombinations; ++combination) {
          const std::uint32_t flipped = combination ^ (1u << bit);
          if (flipped < numCombinations && match[combination] != match[flipped]) {
            sensitive |= 1u << bit;
            break;
          }
        }
      }
      item.m_sensitive = mapModifiersFromOSX(sensitive << 16);
      for (std::uint32_t combination = 0; combination < numCombinations; ++combination) {
        if ((combination & ~sensitive) == 0 && match[combination]) {
          item.m_required = mapModifiersFromOSX(combination << 16);
          keyMap.addKeyEntry(item);
        }
      }
    }
  }
}

// ---- injection ----

std::uint64_t OSXKeyState::getModifierStateAsOSXFlags() const
{
  std::uint64_t flags = 0;
  if (m_modifiers.shift) {
    flags |= sys::kCGEventFlagMaskShift;
  }
  if (m_modifiers.control) {
    flags |= sys::kCGEventFlagMaskControl;
  }
  if (m_modifiers.option) {
    flags |= sys::kCGEventFlagMaskAlternate;
  }
  if (m_modifiers.command) {
    flags |= sys::kCGEventFlagMaskCommand;
  }
  if (m_modifiers.capsLock) {
    flags |= sys::kCGEventFlagMaskAlphaShift;
  }
  return flags;
}

std::uint64_t OSXKeyState::injectedModifierFlags() const
{
  std::uint64_t flags = getModifierStateAsOSXFlags() & ~sys::kCGEventFlagMaskAlphaShift;
  if (m_modifiers.capsLock) {
    return flags | sys::kCGEventFlagMaskAlphaShift;
  }
  if (m_modifiers.shift) {
    flags |= m_modifiers.rightShift ? sys::kNXDeviceRightShiftKeyMask : sys::kNXDeviceLeftShiftKeyMask;
  }
  if (m_modifiers.control) {
    flags |= m_modifiers.rightControl ? sys::kNXDeviceRightControlKeyMask : sys::kNXDeviceLeftControlKeyMask;
  }
  if (m_modifiers.option) {
    flags |=
        m_modifiers.rightOption ? sys::kNXDeviceRightAlternateKeyMask : sys::kNXDeviceLeftAlternateKeyMask;
  }
  if (m_modifiers.command) {
    flags |= m_modifiers.rightCommand ? sys::kNXDeviceRightCommandKeyMask : sys::kNXDeviceLeftCommandKeyMask;
  }
  return flags;
}

void OSXKeyState::updateModifierFlags(std::uint32_t virtualKey, bool pressed)
{
  ModifierFlags &flags = m_modifiers;
  switch (virtualKey) {
  case kVKRightCommand:
    flags.command = flags.rightCommand = pressed;
    break;
  case kVKCommand:
    flags.command = pressed;
    flags.rightCommand = flags.rightCommand && !pressed;
    break;
  case kVKShift:
    flags.shift = pressed;
    flags.rightShift = flags.rightShift && !pressed;
    break;
  case kVKCapsLock:
    flags.capsLock = pressed;
    break;
  case kVKOption:
    flags.option = pressed;
    flags.rightOption = flags.rightOption && !pressed;
    break;
  case kVKControl:
    flags.control = pressed;
    flags.rightControl = flags.rightControl && !pressed;
    break;
  case kVKRightShift:
    flags.shift = flags.rightShift = pressed;
    break;
  case kVKRightOption:
    flags.option = flags.rightOption = pressed;
    break;
  case kVKRightControl:
    flags.control = flags.rightControl = pressed;
    break;
  default:
    log("%z5the key is not a modifier");
    break;
  }
}

std::int32_t OSXKeyState::postHIDVirtualKey(std::uint8_t virtualKey, bool pressed) const
{
  // Looked up once for the life of the process; retried on every post while there is none.
  static sys::IoConnect s_eventDriver = 0;
  if (s_eventDriver == 0) {
    sys::MachPort masterPort = 0;
    std::vector<sys::IoObject> services;
    if (sys::ioMasterPort(masterPort) != sys::kKernSuccess) {
      log("%z2couldn't get io master port");
    } else if (sys::ioServiceGetMatchingServices(masterPort, "IOHIDSystem", services) != sys::kKernSuccess ||
               services.empty()) {
      log("%z2io service not found");
    } else {
      sys::IoConnect connect = 0;
      if (sys::ioServiceOpen(services.front(), sys::machTaskSelf(), sys::kIOHIDParamConnectType, connect) ==
          sys::kKernSuccess) {
        s_eventDriver = connect;
      }
    }
  }
  if (s_eventDriver == 0) {
    return kKernFailure;
  }
  sys::HidKeyboardEventData data;
  data.keyCode = virtualKey;
  if (isModifierVirtualKey(virtualKey)) {
    return sys::ioHIDPostEvent(s_eventDriver, sys::kNXFlagsChanged, {}, data, sys::kNXEventDataVersion,
                               static_cast<std::uint32_t>(injectedModifierFlags()),
                               sys::kIOHIDSetGlobalEventFlags);
  }
  return sys::ioHIDPostEvent(s_eventDriver, pressed ? sys::kNXKeyDown : sys::kNXKeyUp, {}, data,
                             sys::kNXEventDataVersion, 0, 0);
}

void OSXKeyState::postQuartzVirtualKey(std::uint16_t virtualKey, bool pressed) const
{
  const sys::EventRef event = sys::cgEventCreateKeyboardEvent(virtualKey, pressed);
  if (!event) {
    log("%z0unable to create keyboard event for keystroke");
    return;
  }
  sys::cgEventSetFlags(event, injectedModifierFlags());
  sys::cgEventPost(sys::kCGHIDEventTap, event);
}

void OSXKeyState::fakeKey(const KeyMap::Keystroke &keystroke)
{
  if (keystroke.m_type == KeyMap::Keystroke::Type::Button) {
    const auto &step = keystroke.m_data.m_button;
    const std::uint32_t virtualKey = mapKeyButtonToVirtualKey(step.m_button);
    // Only keys whose meaning does not depend on the layout are named: the others may be a
    // password being typed.
    if (m_virtualKeyMap.count(virtualKey) != 0) {
      log("%z5  button=0x%04x virtualKey=0x%04x keyDown=%s client=0x%04x", step.m_button, virtualKey,
          step.m_press ? "down" : "up", step.m_clientData);
    } else {
      log("%z5  button=(character key) keyDown=%s client=0x%04x", step.m_press ? "down" : "up",
          step.m_clientData);
    }
    updateModifierFlags(virtualKey, step.m_press);
    if (postHIDVirtualKey(static_cast<std::uint8_t>(virtualKey), step.m_press) != sys::kKernSuccess) {
      log("%z2fail to post hid event");
      postQuartzVirtualKey(static_cast<std::uint16_t>(virtualKey), step.m_press);
    }
    return;
  }

  const auto &step = keystroke.m_data.m_group;
  if (step.m_restore) {
    return;
  }
  std::int32_t group = step.m_group;
  if (step.m_absolute) {
    log("%z5  group %d", group);
  } else {
    log("%z5  group %+d", group);
    group = getEffectiveGroup(pollActiveGroup(), group);
  }
  setGroup(group);
  if (pollActiveGroup() != group) {
    log("%z2failed to set new keyboard layout");
  }
}

void OSXKeyState::setGroup(std::int32_t group)
{
  if (group < 0 || static_cast<std::size_t>(group) >= m_groups.size() || !m_groups[group]) {
    log("%z2needed keyboard layout is null");
    return;
  }
  const sys::InputSourceRef &source = m_groups[group];
  bool selectable = false;
  {
    TisLock lock(g_tisMutex);
    selectable = sys::tisGetInputSourceIsSelectCapable(source).value_or(false);
  }
  if (!selectable) {
    log("%z2needed keyboard layout is disabled for programmatically selection");
    return;
  }
  sys::OSStatus status = sys::kNoErr;
  {
    TisLock lock(g_tisMutex);
    status = sys::tisSelectInputSource(source);
  }
  if (status != sys::kNoErr) {
    log("%z2failed to set needed keyboard layout");
  }
  log("%z5keyboard layout change to %d", group);
  // Lets the system switch before the next key is posted and translated.
  Arch::sleep(0.01);
}

bool OSXKeyState::fakeCtrlAltDel()
{
  return false;
}

bool OSXKeyState::fakeMediaKey(KeyID id)
{
  return fakeNativeMediaKey(id);
}

std::string OSXKeyState::productType() const
{
  return sys::hostProductType();
}

// ---- polls ----

KeyModifierMask OSXKeyState::pollActiveModifiers() const
{
  const std::uint32_t mask = sys::getCurrentKeyModifiers();
  KeyModifierMask outMask = 0;
  if ((mask & sys::kControlKey) != 0) {
    outMask |= KeyModifierControl;
  }
  if ((mask & sys::kShiftKey) != 0) {
    outMask |= KeyModifierShift;
  }
  if ((mask & sys::kOptionKey) != 0) {
    outMask |= KeyModifierAlt;
  }
  if ((mask & sys::kCmdKey) != 0) {
    outMask |= KeyModifierSuper;
  }
  if ((mask & sys::kAlphaLock) != 0) {
    outMask |= KeyModifierCapsLock;
  }
  if ((mask & sys::kNumLockKey) != 0) {
    outMask |= KeyModifierNumLock;
  }
  log("%z5mask=%04x outMask=%04x", mask, outMask);
  return outMask;
}

std::int32_t OSXKeyState::pollActiveGroup() const
{
  std::optional<std::string> id;
  {
    TisLock lock(g_tisMutex);
    const sys::InputSourceRef source = sys::tisCopyCurrentKeyboardLayoutInputSource();
    if (source) {
      id = sys::tisGetInputSourceID(source);
    }
  }
  if (id) {
    const auto found = m_groupMap.find(*id);
    if (found != m_groupMap.end()) {
      return found->second;
    }
  }
  log("%z2can't get the active group, use the first group instead");
  return 0;
}

void OSXKeyState::pollPressedKeys(KeyButtonSet &pressedKeys) const
{
  sys::KeyBitmap keys;
  sys::getKeys(keys);
  for (std::uint32_t byte = 0; byte < keys.size(); ++byte) {
    for (std::uint32_t bit = 0; bit < 8; ++bit) {
      if ((keys[byte] & (1u << bit)) != 0) {
        pressedKeys.insert(mapVirtualKeyToKeyButton(8 * byte + bit));
      }
    }
  }
}
