#pragma once

#include "computer/ButtonInfo.h"
#include "computer/KeyInfo.h"
#include "server/Direction.h"
#include "server/InputFilter.h"
#include "server/ServerEventData.h"

#include <memory>
#include <set>
#include <string>

// What a rule does. perform gets the event that fired the rule, addressed to
// the filter, and posts its own events to that target with
// Event::DeliverImmediately. Each action has a text form, which the server
// configuration reader reads back.
class InputFilter::Action
{
public:
  explicit Action(IEventQueue *events) : m_events(events) {}
  virtual ~Action() = default;

  virtual Action *clone() const = 0;
  virtual std::string format() const = 0;
  virtual void perform(const Event &event) = 0;

protected:
  IEventQueue *getEvents() const { return m_events; }

private:
  IEventQueue *m_events;
};

// Asks the server to lock the cursor to the current computer, unlock it or toggle the lock.
class InputFilter::LockCursorToComputerAction : public InputFilter::Action
{
public:
  using Mode = brimlock::server::ToggleMode;

  LockCursorToComputerAction(IEventQueue *events, Mode mode = Mode::Toggle);

  Mode getMode() const { return m_mode; }
  Action *clone() const override;
  // "lockCursorToScreen(toggle)"
  std::string format() const override;
  // Posts ServerLockCursorToComputer with a LockCursorToComputerInfo.
  void perform(const Event &event) override;

private:
  Mode m_mode;
};

// Restarts the core: quits it through the event queue's normal quit path with
// exit code 0, so that clients are told goodbye and the log and sockets are
// closed in order; the GUI starts a core that ended with 0 again.
class InputFilter::RestartServer : public InputFilter::Action
{
public:
  enum class Mode { Restart = 0 };

  RestartServer(IEventQueue *events, Mode mode = Mode::Restart);

  Mode getMode() const { return m_mode; }
  Action *clone() const override;
  // "restartServer(restart)"
  std::string format() const override;
  // Posts Quit without an exit code.
  void perform(const Event &event) override;

private:
  Mode m_mode;
};

// Asks the server to switch to a named computer; an empty name in a rule on a
// connection switches to the computer that connected.
class InputFilter::SwitchToComputerAction : public InputFilter::Action
{
public:
  SwitchToComputerAction(IEventQueue *events, const std::string &computer);

  const std::string &getComputer() const { return m_computer; }
  Action *clone() const override;
  // "switchToScreen(desk)"
  std::string format() const override;
  // Posts ServerSwitchToComputer with a SwitchToComputerInfo.
  void perform(const Event &event) override;

private:
  std::string m_computer;
};

// Asks the server to switch to the neighbour on one side.
class InputFilter::SwitchInDirectionAction : public InputFilter::Action
{
public:
  SwitchInDirectionAction(IEventQueue *events, brimlock::server::Direction direction);

  brimlock::server::Direction getDirection() const { return m_direction; }
  Action *clone() const override;
  // "switchInDirection(left)"
  std::string format() const override;
  // Posts ServerSwitchInDirection with a SwitchInDirectionInfo.
  void perform(const Event &event) override;

private:
  brimlock::server::Direction m_direction;
};

// Asks the server to switch to the next computer.
class InputFilter::SwitchToNextComputerAction : public InputFilter::Action
{
public:
  explicit SwitchToNextComputerAction(IEventQueue *events);

  Action *clone() const override;
  // "switchToNextScreen", without parentheses: the reader refuses an argument list.
  std::string format() const override;
  // Posts ServerToggleComputer.
  void perform(const Event &event) override;
};

// Asks the server to send the keyboard to several computers at once.
class InputFilter::KeyboardBroadcastAction : public InputFilter::Action
{
public:
  using Mode = brimlock::server::ToggleMode;

  KeyboardBroadcastAction(IEventQueue *events, Mode mode);
  KeyboardBroadcastAction(IEventQueue *events, Mode mode, const std::set<std::string> &computers);

  Mode getMode() const { return m_mode; }
  std::set<std::string> getComputers() const;
  Action *clone() const override;
  // "keyboardBroadcast(on)", "keyboardBroadcast(on,desk:laptop)", "keyboardBroadcast(on,*)"
  std::string format() const override;
  // Posts ServerKeyboardBroadcast with a KeyboardBroadcastInfo.
  void perform(const Event &event) override;

private:
  Mode m_mode;
  KeyInfo::Targets m_computers;
};

// Types a key on the active computer or on the record's target computers.
class InputFilter::KeystrokeAction : public InputFilter::Action
{
public:
  // Takes ownership of the record.
  KeystrokeAction(IEventQueue *events, KeyInfo *info, bool press);
  KeystrokeAction(const KeystrokeAction &other);
  KeystrokeAction &operator=(const KeystrokeAction &) = delete;

  // Deletes the record held and takes this one.
  void adoptInfo(KeyInfo *info);
  const KeyInfo *getInfo() const { return m_info.get(); }
  bool isOnPress() const { return m_press; }

  Action *clone() const override;
  // "keyDown(x)", "keyDown(x,*)", "keyUp(x,:desk:laptop:)"
  std::string format() const override;
  // Posts PrimaryFakeInputBegin, KeyStateKeyDown or KeyStateKeyUp carrying
  // the action's own record (kept: DontFreeData), and PrimaryFakeInputEnd.
  void perform(const Event &event) override;
  virtual const char *formatName() const;

private:
  std::unique_ptr<KeyInfo> m_info;
  bool m_press;
};

// Presses or releases a mouse button, with the record's modifiers held.
class InputFilter::MouseButtonAction : public InputFilter::Action
{
public:
  MouseButtonAction(IEventQueue *events, const ButtonInfo &info, bool press);

  const ButtonInfo &getInfo() const { return m_info; }
  bool isOnPress() const { return m_press; }

  Action *clone() const override;
  // "mouseDown(Control+2)", "mouseUp(1)"
  std::string format() const override;
  // With modifiers, first posts KeyStateKeyDown of the key that sets (press)
  // or clears (release) them; then PrimaryButtonDown or PrimaryButtonUp
  // carrying the action's own record (kept: DontFreeData).
  void perform(const Event &event) override;
  virtual const char *formatName() const;

private:
  ButtonInfo m_info;
  bool m_press;
};
