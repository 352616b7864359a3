#include "server/InputFilterActions.h"

#include "runtime/IEventQueue.h"
#include "runtime/StringUtil.h"
#include "server/Config.h"
#include "server/HotKeyText.h"

using brimlock::EventTypes;
using brimlock::server::Direction;
using brimlock::server::ToggleMode;

namespace {

const char *modeName(ToggleMode mode)
{
  switch (mode) {
  case ToggleMode::Off:
    return "off";
  case ToggleMode::On:
    return "on";
  case ToggleMode::Toggle:
    break;
  }
  return "toggle";
}

// Posts an event to the filter that fired the rule, delivered before this returns.
void post(IEventQueue *events, const Event &cause, EventTypes type, EventData *dataObject = nullptr)
{
  events->addEvent(Event(type, cause.getTarget(), nullptr, Event::DeliverImmediately, dataObject));
}

// Posts an event whose record stays the action's own.
void postKept(IEventQueue *events, const Event &cause, EventTypes type, void *record)
{
  events->addEvent(Event(type, cause.getTarget(), record, Event::DeliverImmediately | Event::DontFreeData));
}

} // namespace

// ---- LockCursorToComputerAction

InputFilter::LockCursorToComputerAction::LockCursorToComputerAction(IEventQueue *events, Mode mode)
    : Action(events), m_mode(mode)
{
}

InputFilter::Action *InputFilter::LockCursorToComputerAction::clone() const
{
  return new LockCursorToComputerAction(*this);
}

std::string InputFilter::LockCursorToComputerAction::format() const
{
  return std::string("lockCursorToScreen(") + modeName(m_mode) + ")";
}

void InputFilter::LockCursorToComputerAction::perform(const Event &event)
{
  post(getEvents(), event, EventTypes::ServerLockCursorToComputer,
       new brimlock::server::LockCursorToComputerInfo(m_mode));
}

// ---- RestartServer

InputFilter::RestartServer::RestartServer(IEventQueue *events, Mode mode) : Action(events), m_mode(mode) {}

InputFilter::Action *InputFilter::RestartServer::clone() const
{
  return new RestartServer(*this);
}

std::string InputFilter::RestartServer::format() const
{
  return "restartServer(restart)";
}

void InputFilter::RestartServer::perform(const Event &)
{
  // Queued, not delivered at once: the core finishes the current event, then
  // leaves its loop and shuts down as on any quit; the exit code is 0.
  getEvents()->addEvent(Event(EventTypes::Quit));
}

// ---- SwitchToComputerAction

InputFilter::SwitchToComputerAction::SwitchToComputerAction(IEventQueue *events, const std::string &computer)
    : Action(events), m_computer(computer)
{
}

InputFilter::Action *InputFilter::SwitchToComputerAction::clone() const
{
  return new SwitchToComputerAction(*this);
}

std::string InputFilter::SwitchToComputerAction::format() const
{
  return "switchToScreen(" + m_computer + ")";
}

void InputFilter::SwitchToComputerAction::perform(const Event &event)
{
  std::string computer = m_computer;
  if (computer.empty() && event.getType() == EventTypes::ServerComputerConnected &&
      event.getData() != nullptr) {
    computer = *static_cast<const std::string *>(event.getData());
  }
  post(getEvents(), event, EventTypes::ServerSwitchToComputer,
       new brimlock::server::SwitchToComputerInfo(computer));
}

// ---- SwitchInDirectionAction

InputFilter::SwitchInDirectionAction::SwitchInDirectionAction(IEventQueue *events, Direction direction)
    : Action(events), m_direction(direction)
{
}

InputFilter::Action *InputFilter::SwitchInDirectionAction::clone() const
{
  return new SwitchInDirectionAction(*this);
}

std::string InputFilter::SwitchInDirectionAction::format() const
{
  return std::string("switchInDirection(") + brimlock::server::Config::dirName(m_direction) + ")";
}

void InputFilter::SwitchInDirectionAction::perform(const Event &event)
{
  post(getEvents(), event, EventTypes::ServerSwitchInDirection,
       new brimlock::server::SwitchInDirectionInfo(m_direction));
}

// ---- SwitchToNextComputerAction

InputFilter::SwitchToNextComputerAction::SwitchToNextComputerAction(IEventQueue *events) : Action(events) {}

InputFilter::Action *InputFilter::SwitchToNextComputerAction::clone() const
{
  return new SwitchToNextComputerAction(*this);
}

std::string InputFilter::SwitchToNextComputerAction::format() const
{
  return "switchToNextScreen";
}

void InputFilter::SwitchToNextComputerAction::perform(const Event &event)
{
  post(getEvents(), event, EventTypes::ServerToggleComputer);
}

// ---- KeyboardBroadcastAction

InputFilter::KeyboardBroadcastAction::KeyboardBroadcastAction(IEventQueue *events, Mode mode)
    : Action(events), m_mode(mode)
{
}

InputFilter::KeyboardBroadcastAction::KeyboardBroadcastAction(IEventQueue *events, Mode mode,
                                                              const std::set<std::string> &computers)
    : Action(events), m_mode(mode), m_computers(KeyInfo::join(computers))
{
}

std::set<std::string> InputFilter::KeyboardBroadcastAction::getComputers() const
{
  KeyInfo::Names names;
  KeyInfo::split(m_computers.c_str(), names);
  return names;
}

InputFilter::Action *InputFilter::KeyboardBroadcastAction::clone() const
{
  return new KeyboardBroadcastAction(*this);
}

std::string InputFilter::KeyboardBroadcastAction::format() const
{
  std::string text = std::string("keyboardBroadcast(") + modeName(m_mode);
  if (m_computers == "*") {
    // Every computer: written out, or it would read back as no computer.
    text += ",*";
  } else if (!m_computers.empty()) {
    // ":a:b:" is written without its outer colons.
    text += "," + m_computers.substr(1, m_computers.size() - 2);
  }
  return text + ")";
}

void InputFilter::KeyboardBroadcastAction::perform(const Event &event)
{
  post(getEvents(), event, EventTypes::ServerKeyboardBroadcast,
       new brimlock::server::KeyboardBroadcastInfo(m_mode, m_computers));
}

// ---- KeystrokeAction

InputFilter::KeystrokeAction::KeystrokeAction(IEventQueue *events, KeyInfo *info, bool press)
    : Action(events), m_info(info), m_press(press)
{
}

InputFilter::KeystrokeAction::KeystrokeAction(const KeystrokeAction &other)
    : Action(other), m_info(KeyInfo::alloc(*other.m_info)), m_press(other.m_press)
{
}

void InputFilter::KeystrokeAction::adoptInfo(KeyInfo *info)
{
  m_info.reset(info);
}

InputFilter::Action *InputFilter::KeystrokeAction::clone() const
{
  return new KeystrokeAction(*this);
}

std::string InputFilter::KeystrokeAction::format() const
{
  const std::string key = brimlock::server::formatHotKey(m_info->m_key, m_info->m_mask);
  std::string text = std::string(formatName()) + "(" + key;
  if (!m_info->m_targets.empty()) {
    text += m_info->m_targets[0] == '*' ? std::string(",*") : "," + m_info->m_targets;
  }
  return text + ")";
}

void InputFilter::KeystrokeAction::perform(const Event &event)
{
  post(getEvents(), event, EventTypes::PrimaryFakeInputBegin);
  postKept(getEvents(), event, m_press ? EventTypes::KeyStateKeyDown : EventTypes::KeyStateKeyUp,
           m_info.get());
  post(getEvents(), event, EventTypes::PrimaryFakeInputEnd);
}

const char *InputFilter::KeystrokeAction::formatName() const
{
  return m_press ? "keyDown" : "keyUp";
}

// ---- MouseButtonAction

InputFilter::MouseButtonAction::MouseButtonAction(IEventQueue *events, const ButtonInfo &info, bool press)
    : Action(events), m_info(info), m_press(press)
{
}

InputFilter::Action *InputFilter::MouseButtonAction::clone() const
{
  return new MouseButtonAction(*this);
}

std::string InputFilter::MouseButtonAction::format() const
{
  return brimlock::string::sprintf("%s(%s%d)", formatName(),
                                   brimlock::server::formatModifierPrefix(m_info.m_mask).c_str(),
                                   static_cast<int>(m_info.m_button));
}

void InputFilter::MouseButtonAction::perform(const Event &event)
{
  if (m_info.m_mask != 0) {
    const KeyID key = m_press ? kKeySetModifiers : kKeyClearModifiers;
    Event modifiers(EventTypes::KeyStateKeyDown, event.getTarget(), KeyInfo::alloc(key, m_info.m_mask, 0, 1),
                    Event::DeliverImmediately);
    modifiers.setDataRelease(&Event::deleteObject<KeyInfo>);
    getEvents()->addEvent(modifiers);
  }
  postKept(getEvents(), event, m_press ? EventTypes::PrimaryButtonDown : EventTypes::PrimaryButtonUp,
           &m_info);
}

const char *InputFilter::MouseButtonAction::formatName() const
{
  return m_press ? "mouseDown" : "mouseUp";
}
