#include "server/InputFilterConditions.h"

#include "computer/ButtonInfo.h"
#include "computer/HotKeyInfo.h"
#include "runtime/StringUtil.h"
#include "server/HotKeyText.h"

using brimlock::EventTypes;
using brimlock::server::IHotKeyComputer;

// ---- KeystrokeCondition

InputFilter::KeystrokeCondition::KeystrokeCondition(IEventQueue *events, KeyID key, KeyModifierMask mask)
    : Condition(events), m_key(key), m_mask(mask)
{
}

InputFilter::KeystrokeCondition::KeystrokeCondition(IEventQueue *events, std::unique_ptr<KeyInfo> info)
    : Condition(events), m_key(info->m_key), m_mask(info->m_mask)
{
}

InputFilter::Condition *InputFilter::KeystrokeCondition::clone() const
{
  return new KeystrokeCondition(getEvents(), m_key, m_mask);
}

std::string InputFilter::KeystrokeCondition::format() const
{
  return "keystroke(" + brimlock::server::formatHotKey(m_key, m_mask) + ")";
}

InputFilter::Match InputFilter::KeystrokeCondition::match(const Event &event)
{
  Match result = Match::None;
  if (event.getType() == EventTypes::PrimaryHotKeyDown) {
    result = Match::Activate;
  } else if (event.getType() == EventTypes::PrimaryHotKeyUp) {
    result = Match::Deactivate;
  } else {
    return Match::None;
  }
  const auto *info = static_cast<const HotKeyInfo *>(event.getData());
  if (m_id == 0 || info == nullptr || info->m_id != m_id) {
    return Match::None;
  }
  return result;
}

void InputFilter::KeystrokeCondition::enablePrimary(IHotKeyComputer *computer)
{
  m_id = computer->registerHotKey(m_key, m_mask);
}

void InputFilter::KeystrokeCondition::disablePrimary(IHotKeyComputer *computer)
{
  computer->unregisterHotKey(m_id);
  m_id = 0;
}

// ---- MouseButtonCondition

namespace {

// Modifiers a button rule does not look at: AltGr and the lock keys.
constexpr KeyModifierMask kIgnoredButtonModifiers =
    KeyModifierAltGr | KeyModifierCapsLock | KeyModifierNumLock | KeyModifierScrollLock;

} // namespace

InputFilter::MouseButtonCondition::MouseButtonCondition(IEventQueue *events, ButtonID button,
                                                        KeyModifierMask mask)
    : Condition(events), m_button(button), m_mask(mask)
{
}

InputFilter::Condition *InputFilter::MouseButtonCondition::clone() const
{
  return new MouseButtonCondition(getEvents(), m_button, m_mask);
}

std::string InputFilter::MouseButtonCondition::format() const
{
  return brimlock::string::sprintf("mousebutton(%s%d)",
                                   brimlock::server::formatModifierPrefix(m_mask).c_str(),
                                   static_cast<int>(m_button));
}

InputFilter::Match InputFilter::MouseButtonCondition::match(const Event &event)
{
  const bool press = event.getType() == EventTypes::PrimaryButtonDown;
  if (!press && event.getType() != EventTypes::PrimaryButtonUp) {
    return Match::None;
  }
  const auto *info = static_cast<const ButtonInfo *>(event.getData());
  if (info == nullptr || info->m_button != m_button) {
    return Match::None;
  }
  if (!press) {
    // The release goes where its press went, whatever the modifiers now are.
    const bool taken = m_pressTaken;
    m_pressTaken = false;
    return taken ? Match::Deactivate : Match::None;
  }
  if ((info->m_mask & ~kIgnoredButtonModifiers) != m_mask) {
    return Match::None;
  }
  m_pressTaken = true;
  return Match::Activate;
}

void InputFilter::MouseButtonCondition::disablePrimary(IHotKeyComputer *)
{
  m_pressTaken = false;
}

// ---- ComputerConnectedCondition

InputFilter::ComputerConnectedCondition::ComputerConnectedCondition(IEventQueue *events,
                                                                    const std::string &computer)
    : Condition(events), m_computer(computer)
{
}

InputFilter::Condition *InputFilter::ComputerConnectedCondition::clone() const
{
  return new ComputerConnectedCondition(getEvents(), m_computer);
}

std::string InputFilter::ComputerConnectedCondition::format() const
{
  return "connect(" + m_computer + ")";
}

InputFilter::Match InputFilter::ComputerConnectedCondition::match(const Event &event)
{
  if (event.getType() != EventTypes::ServerComputerConnected) {
    return Match::None;
  }
  const auto *name = static_cast<const std::string *>(event.getData());
  if (m_computer.empty() || (name != nullptr && *name == m_computer)) {
    return Match::Activate;
  }
  return Match::None;
}
