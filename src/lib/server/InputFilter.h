#pragma once

#include "runtime/Event.h"
#include "server/IHotKeyComputer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IEventQueue;

// The hotkey rules of the server layout. The filter stands between the
// server's own computer and the server: it takes that computer's key, button,
// hot-key and connection events, lets the first rule whose condition matches
// consume the event and run its actions, and passes every event no rule takes
// on under its own event target (the filter itself), where the server listens.
// Actions post their events with Event::DeliverImmediately to the same target,
// so the server has acted on them before the action returns.
//
// Threads: the core thread only; no locks.
class InputFilter
{
public:
  // Result of matching an event against a condition.
  enum class Match { None = 0, Activate = 1, Deactivate = 2 };

  class Condition;
  class KeystrokeCondition;
  class MouseButtonCondition;
  class ComputerConnectedCondition;
  class Action;
  class LockCursorToComputerAction;
  class RestartServer;
  class SwitchToComputerAction;
  class SwitchInDirectionAction;
  class SwitchToNextComputerAction;
  class KeyboardBroadcastAction;
  class KeystrokeAction;
  class MouseButtonAction;

  // A condition with the actions to run when it starts to hold (activation)
  // and when it stops (deactivation). Owns its condition and actions; a copy
  // clones them. A rule without a condition never fires.
  class Rule
  {
  public:
    explicit Rule(Condition *condition = nullptr);
    Rule(const Rule &other);
    Rule &operator=(const Rule &other);
    // Moving keeps the condition itself, with its registered hot key.
    Rule(Rule &&other) noexcept = default;
    Rule &operator=(Rule &&other) noexcept = default;
    ~Rule();

    void setCondition(Condition *condition);
    // Appends to the activation list (true) or the deactivation list; null is ignored.
    void adoptAction(Action *action, bool onActivation);
    void removeAction(bool onActivation, std::uint32_t index);
    // Puts action in place of the one at index; a null action removes the slot.
    void replaceAction(Action *action, bool onActivation, std::uint32_t index);

    void enable(brimlock::server::IHotKeyComputer *computer);
    void disable(brimlock::server::IHotKeyComputer *computer);

    // True when the condition matched: the event is consumed and the actions
    // of the matching list have run.
    bool handleEvent(const Event &event);

    // "condition = a, b; c, d": the condition, the activation actions and,
    // when there are any, the deactivation actions after "; ". With no
    // actions at all the text ends in "= ;", which the reader reads back.
    std::string format() const;
    void clear();

    const Condition *getCondition() const { return m_condition.get(); }
    std::uint32_t getNumActions(bool onActivation) const;
    const Action &getAction(bool onActivation, std::uint32_t index) const;

  private:
    using ActionList = std::vector<std::unique_ptr<Action>>;

    void copyFrom(const Rule &other);
    ActionList &actions(bool onActivation) { return onActivation ? m_activate : m_deactivate; }
    const ActionList &actions(bool onActivation) const { return onActivation ? m_activate : m_deactivate; }

    std::unique_ptr<Condition> m_condition;
    ActionList m_activate;
    ActionList m_deactivate;
  };

  explicit InputFilter(IEventQueue *events);
  InputFilter(const InputFilter &other);
  // Detaches, copies the other filter's rules and attaches the computer it
  // was attached to again, so that the copied hot keys get registered.
  InputFilter &operator=(const InputFilter &other);
  ~InputFilter();

  // Appends a copy; registers its condition at once when attached.
  void addFilterRule(const Rule &rule);
  std::uint32_t getNumRules() const { return static_cast<std::uint32_t>(m_rules.size()); }
  // index must be below getNumRules().
  Rule &getRule(std::uint32_t index) { return m_rules[index]; }
  const Rule &getRule(std::uint32_t index) const { return m_rules[index]; }

  // Attaches to the server's own computer (null detaches): unregisters the
  // rules' hot keys from the previous one and moves the eight event handlers.
  void setPrimaryClient(brimlock::server::IHotKeyComputer *computer);
  brimlock::server::IHotKeyComputer *getPrimaryClient() const { return m_primaryClient; }

  // One line per rule: prefix, the rule's text, "\n".
  std::string format(const std::string &linePrefix) const;

  // Equal when both hold the same rule texts, in any order.
  bool operator==(const InputFilter &other) const;
  bool operator!=(const InputFilter &other) const { return !(*this == other); }

  IEventQueue *getEvents() const { return m_events; }

private:
  void handleEvent(const Event &event);

  std::vector<Rule> m_rules;
  brimlock::server::IHotKeyComputer *m_primaryClient = nullptr;
  IEventQueue *m_events;
};
