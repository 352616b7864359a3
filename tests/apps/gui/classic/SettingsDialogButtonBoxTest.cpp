// The settings row: what each button emits, and the read-only presentation that follows the
// settings file's writability.
#include "gui/classic/SettingsDialogButtonBox.h"

#include "apps/gui/dialogs/DialogTestSupport.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SettingsButtonBox : public GuiTest
{
protected:
  static QLabel *warning(const SettingsDialogButtonBox &box)
  {
    return box.findChild<QLabel *>(QStringLiteral("warningText"));
  }
  static QLabel *warningIcon(const SettingsDialogButtonBox &box)
  {
    return box.findChild<QLabel *>(QStringLiteral("warningIcon"));
  }
  // Which of Save, Cancel, Reset and Restore Defaults would show.
  static std::vector<bool> shownButtons(const SettingsDialogButtonBox &box)
  {
    std::vector<bool> shown;
    for (const auto which : {QDialogButtonBox::Save, QDialogButtonBox::Cancel, QDialogButtonBox::Reset,
                             QDialogButtonBox::RestoreDefaults}) {
      shown.push_back(shownIn(settingsButton(box, which)));
    }
    return shown;
  }
};

TEST_F(SettingsButtonBox, EachButtonEmitsItsOwnSignalAndNothingElse)
{
  SettingsDialogButtonBox box;
  QSignalSpy accepted(&box, &SettingsDialogButtonBox::accepted);
  QSignalSpy rejected(&box, &SettingsDialogButtonBox::rejected);
  QSignalSpy reset(&box, &SettingsDialogButtonBox::reset);
  QSignalSpy restore(&box, &SettingsDialogButtonBox::restoreDefault);
  const auto counts = [&] {
    return std::vector<qsizetype>{accepted.count(), rejected.count(), reset.count(), restore.count()};
  };
  const QString before = QFile(Settings::settingsFile()).exists() ? Settings::settingsFile() : QString();

  settingsButton(box, QDialogButtonBox::Save)->click();
  EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 0, 0, 0}));
  settingsButton(box, QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 0, 0}));
  settingsButton(box, QDialogButtonBox::Reset)->click();
  EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 1, 0}));
  settingsButton(box, QDialogButtonBox::RestoreDefaults)->click();
  EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 1, 1}));
  EXPECT_EQ(QFile(Settings::settingsFile()).exists() ? Settings::settingsFile() : QString(), before);

  EXPECT_EQ(settingsButton(box, QDialogButtonBox::Save)->toolTip(), QStringLiteral("Close and save changes"));
  EXPECT_EQ(settingsButton(box, QDialogButtonBox::Cancel)->toolTip(),
            QStringLiteral("Close and forget changes"));
  EXPECT_EQ(settingsButton(box, QDialogButtonBox::Reset)->toolTip(),
            QStringLiteral("Reset to stored values"));
  EXPECT_EQ(settingsButton(box, QDialogButtonBox::RestoreDefaults)->toolTip(),
            QStringLiteral("Reset to default values"));
}

TEST_F(SettingsButtonBox, AReadOnlyFileLeavesCancelAndAWarningWithThePath)
{
  ReadOnlySettings readOnly(m_settings.path("blocked"));
  SettingsDialogButtonBox box;
  EXPECT_EQ(shownButtons(box), (std::vector<bool>{false, true, false, false}));
  EXPECT_TRUE(shownIn(warning(box)));
  EXPECT_TRUE(shownIn(warningIcon(box)));
  EXPECT_EQ(warning(box)->text(), QStringLiteral("Settings are read only"));
  EXPECT_EQ(warning(box)->toolTip(),
            m_settings.path("blocked/settings.conf") + QStringLiteral(" is not writable"));
}

TEST_F(SettingsButtonBox, FollowsWritabilityAndKeepsTheEnabledStateItsDialogSet)
{
  SettingsDialogButtonBox box;
  EXPECT_EQ(shownButtons(box), (std::vector<bool>{true, true, true, true}));
  EXPECT_FALSE(shownIn(warning(box)));
  box.enableSave(false);
  box.enableRestoreDefaults(false);
  {
    ReadOnlySettings readOnly(m_settings.path("blocked"));
    EXPECT_EQ(shownButtons(box), (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE(shownIn(warning(box)));
  }
  EXPECT_EQ(shownButtons(box), (std::vector<bool>{true, true, true, true}));
  EXPECT_FALSE(shownIn(warning(box)));
  EXPECT_FALSE(settingsButton(box, QDialogButtonBox::Save)->isEnabled());
  EXPECT_TRUE(settingsButton(box, QDialogButtonBox::Reset)->isEnabled());
  EXPECT_FALSE(settingsButton(box, QDialogButtonBox::RestoreDefaults)->isEnabled());
  EXPECT_TRUE(settingsButton(box, QDialogButtonBox::Cancel)->isEnabled());
}

TEST_F(SettingsButtonBox, ALanguageChangeRetranslatesTheWarningAndTheTooltips)
{
  ReadOnlySettings readOnly(m_settings.path("blocked"));
  SettingsDialogButtonBox box;
  TildeTranslator tilde("SettingsDialogButtonBox");
  EXPECT_EQ(warning(box)->text(), QStringLiteral("~Settings are read only"));
  EXPECT_EQ(warning(box)->toolTip(),
            QLatin1Char('~') + m_settings.path("blocked/settings.conf") + QStringLiteral(" is not writable"))
      << "the path stands in for %1 after translation";
  EXPECT_EQ(settingsButton(box, QDialogButtonBox::Save)->toolTip(),
            QStringLiteral("~Close and save changes"));
  EXPECT_EQ(settingsButton(box, QDialogButtonBox::RestoreDefaults)->toolTip(),
            QStringLiteral("~Reset to default values"));
}

} // namespace
