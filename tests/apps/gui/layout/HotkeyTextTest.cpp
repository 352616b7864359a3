// The text forms of actions and hotkey lines, and the list operations of
// hotkeys and actions.
#include "gui/layout/Hotkey.h"

#include "LayoutFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Type = Action::Type;

Action action(Type type, const std::function<void(Action &)> &setUp = {})
{
  Action made;
  made.setType(static_cast<int>(type));
  if (setUp) {
    setUp(made);
  }
  return made;
}

const KeySequence controlAltDelete = keys({Qt::ControlModifier, Qt::AltModifier, Qt::Key_Delete});
const KeySequence leftButton = keys({Qt::LeftButton});

TEST(ActionText, ActionsHaveTheseTexts)
{
  const struct
  {
    const char *m_label;
    Action m_action;
    const char *m_text;
  } cases[] = {
      {"keystroke to all", action(Type::keystroke, [](Action &a) { a.setKeySequence(controlAltDelete); }),
       "keystroke(Control+Alt+Delete,*)"},
      {"key down to listed computers",
       action(Type::keyDown,
              [](Action &a) {
                a.setKeySequence(controlAltDelete);
                a.setHaveComputers(true);
                a.addComputer("laptop");
                a.addComputer("desk");
              }),
       "keyDown(Control+Alt+Delete,laptop:desk)"},
      {"listed computers but an empty list",
       action(Type::keyUp,
              [](Action &a) {
                a.setKeySequence(controlAltDelete);
                a.setHaveComputers(true);
              }),
       "keyUp(Control+Alt+Delete,*)"},
      {"a list without the restriction",
       action(Type::keyUp,
              [](Action &a) {
                a.setKeySequence(controlAltDelete);
                a.addComputer("laptop");
              }),
       "keyUp(Control+Alt+Delete,*)"},
      {"keystroke of a button is a click, without targets",
       action(Type::keystroke,
              [](Action &a) {
                a.setKeySequence(leftButton);
                a.setHaveComputers(true);
                a.addComputer("laptop");
              }),
       "mousebutton(1)"},
      {"key down of a button", action(Type::keyDown, [](Action &a) { a.setKeySequence(leftButton); }),
       "mouseDown(1)"},
      {"mouse up of a button",
       action(Type::mouseUp, [](Action &a) { a.setKeySequence(keys({Qt::RightButton})); }), "mouseUp(3)"},
      {"mouse click of a key sequence is a keystroke",
       action(Type::mousebutton, [](Action &a) { a.setKeySequence(controlAltDelete); }),
       "keystroke(Control+Alt+Delete,*)"},
      {"switch to a computer",
       action(Type::switchToScreen, [](Action &a) { a.setSwitchComputerName("laptop"); }),
       "switchToScreen(laptop)"},
      {"a name is inserted once",
       action(Type::switchToScreen, [](Action &a) { a.setSwitchComputerName("a%1b"); }),
       "switchToScreen(a%1b)"},
      {"switch left", action(Type::switchInDirection), "switchInDirection(left)"},
      {"switch down", action(Type::switchInDirection, [](Action &a) { a.setSwitchDirection(3); }),
       "switchInDirection(down)"},
      {"toggle the lock", action(Type::lockCursorToScreen), "lockCursorToScreen(toggle)"},
      {"lock off", action(Type::lockCursorToScreen, [](Action &a) { a.setLockCursorMode(2); }),
       "lockCursorToScreen(off)"},
      {"next computer", action(Type::switchToNextScreen), "switchToNextScreen"},
      {"restart", action(Type::restartServer), "restartServer"},
      {"type out of range", action(Type::keystroke, [](Action &a) { a.setType(11); }), ""},
      {"direction out of range", action(Type::switchInDirection, [](Action &a) { a.setSwitchDirection(4); }),
       ""},
      {"lock mode out of range", action(Type::lockCursorToScreen, [](Action &a) { a.setLockCursorMode(-1); }),
       ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.m_action.text(), QString::fromLatin1(c.m_text)) << c.m_label;
  }
}

TEST(HotkeyText, LinesListPressActionsThenReleaseActionsAfterASemicolon)
{
  Hotkey hotkey;
  hotkey.setKeySequence(keys({Qt::ControlModifier, Qt::ShiftModifier, Qt::Key_F1}));
  EXPECT_EQ(written(hotkey), QString()) << "a hotkey without actions writes nothing";

  const Action toLaptop = action(Type::switchToScreen, [](Action &a) { a.setSwitchComputerName("laptop"); });
  const Action unlock = action(Type::lockCursorToScreen, [](Action &a) {
    a.setLockCursorMode(2);
    a.setActiveOnRelease(true);
  });
  hotkey.addAction(toLaptop);
  hotkey.addAction(unlock);
  hotkey.addAction(action(Type::switchToNextScreen));
  hotkey.addAction(action(Type::restartServer, [](Action &a) { a.setActiveOnRelease(true); }));
  EXPECT_EQ(written(hotkey), QStringLiteral("\tkeystroke(Control+Shift+F1) = switchToScreen(laptop), "
                                            "switchToNextScreen; lockCursorToScreen(off), restartServer\n"));

  Hotkey onRelease;
  onRelease.setKeySequence(keys({Qt::ShiftModifier, Qt::MiddleButton}));
  onRelease.addAction(unlock);
  EXPECT_EQ(written(onRelease), QStringLiteral("\tmousebutton(Shift+2) = ; lockCursorToScreen(off)\n"));
}

TEST(HotkeyLists, EqualActionsAreHeldOnceAndBadIndexesAreIgnored)
{
  Hotkey hotkey;
  const Action next = action(Type::switchToNextScreen);
  hotkey.addAction(next);
  hotkey.addAction(next);
  hotkey.addAction(action(Type::restartServer));
  ASSERT_EQ(hotkey.actions().size(), 2);

  hotkey.removeActionAt(-1);
  hotkey.removeActionAt(2);
  EXPECT_EQ(hotkey.actions().size(), 2);
  hotkey.removeActionAt(0);
  ASSERT_EQ(hotkey.actions().size(), 1);
  EXPECT_EQ(hotkey.actions().at(0).type(), static_cast<int>(Type::restartServer));
}

TEST(HotkeyLists, ComputerNamesAreListedOnceWithTheirCase)
{
  Action keyAction;
  keyAction.addComputer("desk");
  keyAction.addComputer("desk");
  keyAction.addComputer("Desk");
  EXPECT_EQ(keyAction.typeComputerNames(), QStringList({"desk", "Desk"}));
  keyAction.removeComputer("desk");
  EXPECT_EQ(keyAction.typeComputerNames(), QStringList({"Desk"}));
}

} // namespace
