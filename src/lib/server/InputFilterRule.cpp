#include "server/InputFilter.h"

#include "runtime/Log.h"
#include "server/InputFilterActions.h"
#include "server/InputFilterConditions.h"

using brimlock::log;
using brimlock::server::IHotKeyComputer;

InputFilter::Rule::Rule(Condition *condition) : m_condition(condition) {}

InputFilter::Rule::Rule(const Rule &other)
{
  copyFrom(other);
}

InputFilter::Rule &InputFilter::Rule::operator=(const Rule &other)
{
  if (this != &other) {
    clear();
    copyFrom(other);
  }
  return *this;
}

InputFilter::Rule::~Rule() = default;

void InputFilter::Rule::copyFrom(const Rule &other)
{
  if (other.m_condition) {
    m_condition.reset(other.m_condition->clone());
  }
  for (const auto &action : other.m_activate) {
    m_activate.emplace_back(action->clone());
  }
  for (const auto &action : other.m_deactivate) {
    m_deactivate.emplace_back(action->clone());
  }
}

void InputFilter::Rule::setCondition(Condition *condition)
{
  m_condition.reset(condition);
}

void InputFilter::Rule::adoptAction(Action *action, bool onActivation)
{
  if (action != nullptr) {
    actions(onActivation).emplace_back(action);
  }
}

void InputFilter::Rule::removeAction(bool onActivation, std::uint32_t index)
{
  ActionList &list = actions(onActivation);
  list.erase(list.begin() + index);
}

void InputFilter::Rule::replaceAction(Action *action, bool onActivation, std::uint32_t index)
{
  if (action == nullptr) {
    removeAction(onActivation, index);
  } else {
    actions(onActivation)[index].reset(action);
  }
}

void InputFilter::Rule::enable(IHotKeyComputer *computer)
{
  if (m_condition) {
    m_condition->enablePrimary(computer);
  }
}

void InputFilter::Rule::disable(IHotKeyComputer *computer)
{
  if (m_condition) {
    m_condition->disablePrimary(computer);
  }
}

bool InputFilter::Rule::handleEvent(const Event &event)
{
  if (!m_condition) {
    return false;
  }
  const ActionList *list = nullptr;
  switch (m_condition->match(event)) {
  case Match::None:
    return false;
  case Match::Activate:
    log("%z5activate actions");
    list = &m_activate;
    break;
  case Match::Deactivate:
    log("%z5deactivate actions");
    list = &m_deactivate;
    break;
  }
  for (const auto &action : *list) {
    log("%z5hotkey: %s", action->format().c_str());
    action->perform(event);
  }
  return true;
}

std::string InputFilter::Rule::format() const
{
  if (!m_condition) {
    return std::string();
  }
  auto join = [](const ActionList &list) {
    std::string text;
    for (const auto &action : list) {
      if (!text.empty()) {
        text += ", ";
      }
      text += action->format();
    }
    return text;
  };
  std::string text = m_condition->format() + " = " + join(m_activate);
  if (!m_deactivate.empty()) {
    text += "; " + join(m_deactivate);
  } else if (m_activate.empty()) {
    text += ";";
  }
  return text;
}

void InputFilter::Rule::clear()
{
  m_condition.reset();
  m_activate.clear();
  m_deactivate.clear();
}

std::uint32_t InputFilter::Rule::getNumActions(bool onActivation) const
{
  return static_cast<std::uint32_t>(actions(onActivation).size());
}

const InputFilter::Action &InputFilter::Rule::getAction(bool onActivation, std::uint32_t index) const
{
  return *actions(onActivation)[index];
}
