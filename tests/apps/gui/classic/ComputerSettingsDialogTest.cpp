// Editing one computer in its dialog: Save applies every field to the
// computer and none to the settings, refusals and Cancel leave the computer as
// it was.
#include "gui/classic/ComputerSettingsDialog.h"

#include "apps/gui/layout/LayoutFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class ComputerSettings : public LayoutFixture
{
protected:
  void SetUp() override
  {
    LayoutFixture::SetUp();
    m_cells = gridCells({{0, "studio"}, {1, "laptop"}, {2, "desk"}}, true);
    Computer &laptop = m_cells[1];
    laptop.aliases() = QStringList({"a1", "A1", "lap", "a4", "a5"});
    laptop.setModifier(Computer::Meta, -1);
    laptop.setModifier(Computer::Alt, Computer::Super);
    laptop.setSwitchCorner(Computer::TopRight, true);
    laptop.setSwitchCornerSize(9);
    laptop.setFix(Computer::NumLock, true);
  }

  Computer &laptop() { return m_cells[1]; }

  template <typename Widget> Widget *child(QDialog &dialog, const char *name)
  {
    auto *widget = dialog.findChild<Widget *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Clicks Save; a warning box that opens is answered and its title returned.
  QString save(QDialog &dialog)
  {
    QString warning;
    // Local, so that it cannot fire after this call when no box opened.
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&warning] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        warning = box->windowTitle();
        box->accept();
      }
    });
    answer.start(0);
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Save)->click();
    return warning;
  }

  ComputerList m_cells{5};
};

// The settings change only when the layout is saved: a layout dialog cancelled after this one
// leaves no part of the edit behind.
TEST_F(ComputerSettings, SaveAppliesEveryFieldAndTheWeakFocusFlagToTheComputerOnly)
{
  laptop().setWeakX11Focus(false);
  ComputerSettingsDialog dialog(nullptr, laptop(), m_cells);
  EXPECT_FALSE(child<QCheckBox>(dialog, "chkWeakX11Focus")->isChecked());
  EXPECT_EQ(child<QComboBox>(dialog, "comboMeta")->currentIndex(), static_cast<int>(Computer::Meta))
      << "an unknown mapping shows the box's own key";
  EXPECT_EQ(child<QComboBox>(dialog, "comboAlt")->currentIndex(), static_cast<int>(Computer::Super));
  EXPECT_EQ(child<QListWidget>(dialog, "listAliases")->count(), 5);

  child<QLineEdit>(dialog, "lineNameEdit")->setText("notebook");
  child<QComboBox>(dialog, "comboShift")->setCurrentIndex(Computer::None);
  child<QCheckBox>(dialog, "chkDeadBottomLeft")->setChecked(true);
  child<QSpinBox>(dialog, "sbSwitchCornerSize")->setValue(21);
  child<QCheckBox>(dialog, "chkFixXTest")->setChecked(true);
  child<QCheckBox>(dialog, "chkWeakX11Focus")->setChecked(true);
  child<QLineEdit>(dialog, "lineAddAlias")->setText("LAP");
  child<QPushButton>(dialog, "btnAddAlias")->click();
  child<QLineEdit>(dialog, "lineAddAlias")->setText("spare");
  child<QPushButton>(dialog, "btnAddAlias")->click();

  EXPECT_EQ(save(dialog), QString());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(laptop().name(), QStringLiteral("notebook"));
  EXPECT_EQ(laptop().aliases(), QStringList({"a1", "A1", "lap", "a4", "a5", "spare"}));
  EXPECT_EQ(laptop().modifier(Computer::Shift), static_cast<int>(Computer::None));
  EXPECT_EQ(laptop().modifier(Computer::Meta), static_cast<int>(Computer::Meta));
  EXPECT_EQ(laptop().modifier(Computer::Alt), static_cast<int>(Computer::Super));
  EXPECT_TRUE(laptop().switchCorner(Computer::TopRight));
  EXPECT_TRUE(laptop().switchCorner(Computer::BottomLeft));
  EXPECT_EQ(laptop().switchCornerSize(), 21);
  EXPECT_TRUE(laptop().fix(Computer::NumLock));
  EXPECT_TRUE(laptop().fix(Computer::XTest));
  EXPECT_EQ(laptop().weakX11Focus(), std::optional<bool>(true));
  EXPECT_FALSE(Settings::value("computer_notebook/weakX11Focus").toBool());
  EXPECT_FALSE(Settings::value("computer_notebook/name").isValid());
}

TEST_F(ComputerSettings, TheWeakFocusBoxShowsTheComputersChoice)
{
  laptop().setWeakX11Focus(true);
  ComputerSettingsDialog chosen(nullptr, laptop(), m_cells);
  EXPECT_TRUE(child<QCheckBox>(chosen, "chkWeakX11Focus")->isChecked());

  ComputerSettingsDialog unset(nullptr, m_cells[2], m_cells);
  EXPECT_FALSE(child<QCheckBox>(unset, "chkWeakX11Focus")->isChecked());
  child<QDialogButtonBox>(unset, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
  EXPECT_FALSE(m_cells[2].weakX11Focus().has_value()) << "Cancel gives no choice";
}

TEST_F(ComputerSettings, RefusedNamesKeepTheDialogOpenAndTheComputerUnchanged)
{
  const Computer before = laptop();
  const struct
  {
    const char *m_name;
    const char *m_warning;
  } cases[] = {
      {"", "Computer name is empty"},
      {"lap", "Computer name matches alias"},
      {"desk", ""},
      {"my laptop", ""},
  };
  for (const auto &c : cases) {
    ComputerSettingsDialog dialog(nullptr, laptop(), m_cells);
    child<QCheckBox>(dialog, "chkFixXTest")->setChecked(true);
    child<QLineEdit>(dialog, "lineNameEdit")->setText(QString::fromLatin1(c.m_name));
    EXPECT_EQ(save(dialog), QString::fromLatin1(c.m_warning)) << c.m_name;
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.m_name;
    EXPECT_TRUE(laptop() == before) << c.m_name;

    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(laptop() == before) << c.m_name;
  }
}

TEST_F(ComputerSettings, AliasButtonsFollowTheFieldAndTheSelection)
{
  ComputerSettingsDialog dialog(nullptr, laptop(), m_cells);
  auto *add = child<QPushButton>(dialog, "btnAddAlias");
  auto *remove = child<QPushButton>(dialog, "btnRemoveAlias");
  auto *field = child<QLineEdit>(dialog, "lineAddAlias");
  auto *list = child<QListWidget>(dialog, "listAliases");

  EXPECT_TRUE(add->isEnabled());
  add->click();
  EXPECT_EQ(list->count(), 5) << "an empty alias is not added";

  field->setText("10.0.0.1");
  EXPECT_FALSE(add->isEnabled());
  field->setText("office");
  EXPECT_TRUE(add->isEnabled());
  field->clear();
  EXPECT_FALSE(add->isEnabled());

  EXPECT_FALSE(remove->isEnabled());
  list->item(2)->setSelected(true);
  EXPECT_TRUE(remove->isEnabled());
  remove->click();
  EXPECT_EQ(list->count(), 4);
  EXPECT_TRUE(list->findItems("lap", Qt::MatchFixedString).isEmpty());
  EXPECT_FALSE(remove->isEnabled());
}

} // namespace
