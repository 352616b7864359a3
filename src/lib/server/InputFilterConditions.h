#pragma once

#include "computer/KeyInfo.h"
#include "computer/KeyTypes.h"
#include "computer/MouseTypes.h"
#include "server/InputFilter.h"

#include <cstdint>
#include <memory>
#include <string>

// What makes a rule fire. Each condition has a text form, which the server
// configuration reader reads back.
class InputFilter::Condition
{
public:
  explicit Condition(IEventQueue *events) : m_events(events) {}
  virtual ~Condition() = default;

  virtual Condition *clone() const = 0;
  virtual std::string format() const = 0;
  virtual Match match(const Event &event) = 0;
  // Register and release what the condition needs of the server's own computer.
  virtual void enablePrimary(brimlock::server::IHotKeyComputer *) {}
  virtual void disablePrimary(brimlock::server::IHotKeyComputer *) {}

protected:
  IEventQueue *getEvents() const { return m_events; }

private:
  IEventQueue *m_events;
};

// A key combination, registered as a system hot key while the filter is
// attached: its press activates, its release deactivates.
class InputFilter::KeystrokeCondition : public InputFilter::Condition
{
public:
  KeystrokeCondition(IEventQueue *events, KeyID key, KeyModifierMask mask);
  // Takes the record's key and mask; the record itself is not kept.
  KeystrokeCondition(IEventQueue *events, std::unique_ptr<KeyInfo> info);

  Condition *clone() const override;
  // "keystroke(Control+Alt+x)"
  std::string format() const override;
  Match match(const Event &event) override;
  void enablePrimary(brimlock::server::IHotKeyComputer *computer) override;
  void disablePrimary(brimlock::server::IHotKeyComputer *computer) override;

  KeyID getKey() const { return m_key; }
  KeyModifierMask getMask() const { return m_mask; }
  std::uint32_t getId() const { return m_id; }

private:
  std::uint32_t m_id = 0;
  KeyID m_key;
  KeyModifierMask m_mask;
};

// A mouse button pressed with exactly these modifiers (AltGr and the lock
// keys are ignored). The press activates; the release of that button
// deactivates exactly when its press was taken, whatever modifiers are held
// by then, so a button is never left half pressed on either side.
class InputFilter::MouseButtonCondition : public InputFilter::Condition
{
public:
  MouseButtonCondition(IEventQueue *events, ButtonID button, KeyModifierMask mask);

  Condition *clone() const override;
  // "mousebutton(Shift+1)", "mousebutton(3)"
  std::string format() const override;
  Match match(const Event &event) override;
  void disablePrimary(brimlock::server::IHotKeyComputer *computer) override;

  ButtonID getButton() const { return m_button; }
  KeyModifierMask getMask() const { return m_mask; }

private:
  ButtonID m_button;
  KeyModifierMask m_mask;
  bool m_pressTaken = false;
};

// The server adopted a computer: any computer for an empty name, otherwise
// the one with exactly this name.
class InputFilter::ComputerConnectedCondition : public InputFilter::Condition
{
public:
  ComputerConnectedCondition(IEventQueue *events, const std::string &computer);

  Condition *clone() const override;
  // "connect(laptop)", "connect()"
  std::string format() const override;
  Match match(const Event &event) override;

  const std::string &getComputer() const { return m_computer; }

private:
  std::string m_computer;
};
