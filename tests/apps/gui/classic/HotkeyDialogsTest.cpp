// Recording hotkeys from key and mouse events, and the hotkey and action
// dialogs' OK and Cancel.
#include "gui/classic/ActionDialog.h"
#include "gui/classic/HotkeyDialog.h"
#include "gui/classic/KeySequenceWidget.h"

#include "apps/gui/layout/LayoutFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

void press(QWidget *widget, Qt::MouseButton button)
{
  QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), button,
                    button, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// A key press as the platform reports it: a modifier key's press carries
// the modifiers held before it (Qt adds the key's own modifier).
void type(QWidget *widget, int key, Qt::KeyboardModifiers modifiers)
{
  QKeyEvent event(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &event);
}

using KeyRecording = LayoutFixture;

TEST_F(KeyRecording, AClickStartsARecordingThatKeysOrAButtonComplete)
{
  KeySequenceWidget widget(nullptr, keys({Qt::Key_F9}));
  const SignalCount changed(&widget, &KeySequenceWidget::keySequenceChanged);
  EXPECT_EQ(widget.text(), QStringLiteral("keystroke(F9)"));

  press(&widget, Qt::LeftButton);
  EXPECT_TRUE(widget.isRecording());
  EXPECT_TRUE(widget.isDown());
  EXPECT_EQ(widget.text(), QStringLiteral("keystroke(F9)")) << "the old text stays until a key comes";

  type(&widget, Qt::Key_Control, Qt::NoModifier);
  EXPECT_EQ(widget.text(), QStringLiteral("keystroke(Control)"));
  type(&widget, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_FALSE(widget.isRecording());
  EXPECT_FALSE(widget.isDown());
  EXPECT_EQ(widget.text(), QStringLiteral("keystroke(Control+Tab)"));
  EXPECT_EQ(changed.count(), 1);

  press(&widget, Qt::LeftButton);
  press(&widget, Qt::RightButton);
  EXPECT_FALSE(widget.isRecording());
  EXPECT_EQ(widget.text(), QStringLiteral("mousebutton(3)"));
  EXPECT_TRUE(widget.keySequence().isMouseButton());
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(KeyRecording, ARecordingEndedEarlyShowsTheSavedSequenceAgain)
{
  KeySequenceWidget widget(nullptr, keys({Qt::Key_F9}));
  const SignalCount changed(&widget, &KeySequenceWidget::keySequenceChanged);
  press(&widget, Qt::LeftButton);
  type(&widget, Qt::Key_Shift, Qt::NoModifier);
  QFocusEvent focusOut(QEvent::FocusOut);
  QApplication::sendEvent(&widget, &focusOut);
  EXPECT_FALSE(widget.isRecording());
  EXPECT_EQ(widget.text(), QStringLiteral("keystroke(F9)"));
  EXPECT_EQ(widget.keySequence().sequence(), QList<int>({Qt::Key_F9}));
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(KeyRecording, TheHotkeyDialogTakesOnlyACompleteRecording)
{
  Hotkey hotkey;
  hotkey.setKeySequence(keys({Qt::Key_F1}));
  HotkeyDialog dialog(nullptr, hotkey);
  KeySequenceWidget *widget = dialog.sequenceWidget();
  EXPECT_EQ(widget->text(), QStringLiteral("keystroke(F1)"));
  QPushButton *ok = dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok);

  ok->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted) << "nothing recorded";
  press(widget, Qt::LeftButton);
  type(widget, Qt::Key_Alt, Qt::NoModifier);
  ok->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted) << "only a modifier";
  EXPECT_EQ(hotkey.keySequence().sequence(), QList<int>({Qt::Key_F1}));

  type(widget, Qt::Key_Q, Qt::AltModifier);
  ok->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(hotkey.text(), QStringLiteral("keystroke(Alt+q)"));
}

class ActionDialogs : public LayoutFixture
{
protected:
  void SetUp() override
  {
    LayoutFixture::SetUp();
    m_config = std::make_unique<ServerConfig>(layout(5, 3, {{7, "studio"}, {8, "laptop"}, {2, "desk"}}));
    m_hotkey.setKeySequence(keys({Qt::Key_F2}));
  }

  QPushButton *button(ActionDialog &dialog, QDialogButtonBox::StandardButton which)
  {
    return dialog.findChild<QDialogButtonBox *>("buttonBox")->button(which);
  }

  std::unique_ptr<ServerConfig> m_config;
  Hotkey m_hotkey;
};

TEST_F(ActionDialogs, KeyActionsNeedACheckedComputerAndStoreOnlyAPartialChoice)
{
  Action action;
  action.setKeySequence(keys({Qt::ControlModifier, Qt::Key_C}));
  ActionDialog dialog(nullptr, *m_config, m_hotkey, action);
  auto *list = dialog.findChild<QListWidget *>("listComputers");
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("desk")) << "layout order";
  EXPECT_TRUE(button(dialog, QDialogButtonBox::Ok)->isEnabled());

  for (int row = 0; row < 3; ++row) {
    list->item(row)->setCheckState(Qt::Unchecked);
  }
  EXPECT_FALSE(button(dialog, QDialogButtonBox::Ok)->isEnabled());
  list->item(2)->setCheckState(Qt::Checked);
  list->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(button(dialog, QDialogButtonBox::Ok)->isEnabled());

  button(dialog, QDialogButtonBox::Ok)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(action.haveComputers());
  EXPECT_EQ(action.typeComputerNames(), QStringList({"desk", "laptop"}));
  EXPECT_EQ(action.text(), QStringLiteral("keystroke(Control+c,desk:laptop)"));
}

TEST_F(ActionDialogs, EveryComputerCheckedStoresTheEmptyListAndCancelChangesNothing)
{
  Action action;
  action.setKeySequence(keys({Qt::Key_A}));
  action.setHaveComputers(true);
  action.addComputer("laptop");
  const Action before = action;
  {
    ActionDialog dialog(nullptr, *m_config, m_hotkey, action);
    auto *list = dialog.findChild<QListWidget *>("listComputers");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Checked);
    dialog.findChild<QComboBox *>("comboTriggerOn")->setCurrentIndex(1);
    button(dialog, QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(action == before);
  }
  ActionDialog dialog(nullptr, *m_config, m_hotkey, action);
  auto *list = dialog.findChild<QListWidget *>("listComputers");
  for (int row = 0; row < 3; ++row) {
    list->item(row)->setCheckState(Qt::Checked);
  }
  dialog.findChild<QComboBox *>("comboTriggerOn")->setCurrentIndex(1);
  button(dialog, QDialogButtonBox::Ok)->click();
  EXPECT_TRUE(action.haveComputers());
  EXPECT_TRUE(action.typeComputerNames().isEmpty());
  EXPECT_TRUE(action.activeOnRelease());
}

TEST_F(ActionDialogs, SwitchActionsShowOnlyTheirBoxAndSaveWithoutKeys)
{
  Action action;
  action.setSwitchComputerName("laptop");
  ActionDialog dialog(nullptr, *m_config, m_hotkey, action);
  dialog.show();
  auto *types = dialog.findChild<QComboBox *>("comboActionType");
  EXPECT_FALSE(button(dialog, QDialogButtonBox::Ok)->isEnabled()) << "a keystroke without keys";

  types->setCurrentIndex(static_cast<int>(Action::Type::switchInDirection));
  EXPECT_TRUE(button(dialog, QDialogButtonBox::Ok)->isEnabled());
  EXPECT_TRUE(dialog.findChild<QComboBox *>("comboSwitchInDirection")->isVisible());
  EXPECT_FALSE(dialog.findChild<QComboBox *>("comboSwitchToComputer")->isVisible());
  EXPECT_FALSE(dialog.findChild<KeySequenceWidget *>("keySequenceWidget")->isVisible());

  types->setCurrentIndex(static_cast<int>(Action::Type::switchToScreen));
  EXPECT_EQ(dialog.findChild<QComboBox *>("comboSwitchToComputer")->currentData().toString(),
            QStringLiteral("laptop"));
  button(dialog, QDialogButtonBox::Ok)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(action.text(), QStringLiteral("switchToScreen(laptop)"));
}

TEST_F(ActionDialogs, AMouseActionOpensAsItsKeyCounterpartAndKeepsItsButton)
{
  Action action;
  action.setType(static_cast<int>(Action::Type::mousebutton));
  action.setKeySequence(keys({Qt::MiddleButton}));
  ActionDialog dialog(nullptr, *m_config, m_hotkey, action);
  EXPECT_EQ(dialog.findChild<QComboBox *>("comboActionType")->currentIndex(),
            static_cast<int>(Action::Type::keystroke));
  EXPECT_FALSE(dialog.findChild<QListWidget *>("listComputers")->isEnabled());
  button(dialog, QDialogButtonBox::Ok)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(action.text(), QStringLiteral("mousebutton(2)"));
}

} // namespace
