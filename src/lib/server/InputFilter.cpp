#include "server/InputFilter.h"

#include "runtime/IEventQueue.h"
#include "server/InputFilterActions.h"
#include "server/InputFilterConditions.h"

#include <algorithm>

using brimlock::EventTypes;
using brimlock::server::IHotKeyComputer;

namespace {

// The events of the server's own computer that pass through the filter.
constexpr EventTypes kFilteredTypes[] = {
    EventTypes::KeyStateKeyDown,   EventTypes::KeyStateKeyUp,           EventTypes::KeyStateKeyRepeat,
    EventTypes::PrimaryButtonDown, EventTypes::PrimaryButtonUp,         EventTypes::PrimaryHotKeyDown,
    EventTypes::PrimaryHotKeyUp,   EventTypes::ServerComputerConnected,
};

} // namespace

InputFilter::InputFilter(IEventQueue *events) : m_events(events) {}

InputFilter::InputFilter(const InputFilter &other) : m_rules(other.m_rules), m_events(other.m_events) {}

InputFilter &InputFilter::operator=(const InputFilter &other)
{
  if (this != &other) {
    IHotKeyComputer *computer = m_primaryClient;
    setPrimaryClient(nullptr);
    m_rules = other.m_rules;
    setPrimaryClient(computer);
  }
  return *this;
}

InputFilter::~InputFilter()
{
  setPrimaryClient(nullptr);
}

void InputFilter::addFilterRule(const Rule &rule)
{
  m_rules.push_back(rule);
  if (m_primaryClient != nullptr) {
    m_rules.back().enable(m_primaryClient);
  }
}

void InputFilter::setPrimaryClient(IHotKeyComputer *computer)
{
  if (computer == m_primaryClient) {
    return;
  }
  if (m_primaryClient != nullptr) {
    for (Rule &rule : m_rules) {
      rule.disable(m_primaryClient);
    }
    for (EventTypes type : kFilteredTypes) {
      m_events->removeHandler(type, m_primaryClient->getEventTarget());
    }
  }
  m_primaryClient = computer;
  if (computer == nullptr) {
    return;
  }
  for (EventTypes type : kFilteredTypes) {
    m_events->addHandler(type, computer->getEventTarget(),
                         [this](const Event &event) { handleEvent(event); });
  }
  for (Rule &rule : m_rules) {
    rule.enable(computer);
  }
}

std::string InputFilter::format(const std::string &linePrefix) const
{
  std::string text;
  for (const Rule &rule : m_rules) {
    text += linePrefix;
    text += rule.format();
    text += '\n';
  }
  return text;
}

bool InputFilter::operator==(const InputFilter &other) const
{
  if (m_rules.size() != other.m_rules.size()) {
    return false;
  }
  auto sortedTexts = [](const std::vector<Rule> &rules) {
    std::vector<std::string> texts;
    texts.reserve(rules.size());
    for (const Rule &rule : rules) {
      texts.push_back(rule.format());
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  return sortedTexts(m_rules) == sortedTexts(other.m_rules);
}

void InputFilter::handleEvent(const Event &event)
{
  // The incoming event keeps its data; the copy only lends it on.
  Event copy(event.getType(), this, event.getData(),
             event.getFlags() | Event::DeliverImmediately | Event::DontFreeData, event.getDataObject());
  for (Rule &rule : m_rules) {
    if (rule.handleEvent(copy)) {
      return;
    }
  }
  m_events->addEvent(copy);
}
