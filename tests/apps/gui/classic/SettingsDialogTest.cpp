// The preferences dialog: what it shows on opening, when Save, Reset and Restore Defaults are
// offered, what Save writes and in which order, and the TLS group's immediate actions and
// confirmations.
#include "gui/classic/SettingsDialog.h"

#include "apps/gui/dialogs/DialogTestSupport.h"
#include "gui/base/I18N.h"
#include "gui/dialogs/TlsUtility.h"
#include "gui/layout/ServerConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Preferences : public GuiTest
{
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    // English alone: the language list holds no catalogue of the machine's.
    I18N::resetForTesting({}, {});
    m_layout = std::make_unique<ServerConfig>(5, 3);
  }
  void TearDown() override
  {
    I18N::resetForTesting({}, {});
    GuiTest::TearDown();
  }

  std::unique_ptr<SettingsDialog> open(Settings::CoreMode mode = Settings::CoreMode::None)
  {
    return std::make_unique<SettingsDialog>(nullptr, *m_layout, mode);
  }

  template <typename Widget> static Widget *child(const QWidget &dialog, const char *name)
  {
    auto *widget = dialog.findChild<Widget *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Whether the widget is shown when its tab is: the tabs but the first are hidden here.
  static bool shownOnItsTab(const QWidget *widget) { return !widget->isHidden(); }
  static bool enabled(const QWidget &dialog, QDialogButtonBox::StandardButton which)
  {
    return settingsButton(dialog, which)->isEnabled();
  }
  // Save and Reset, then Restore Defaults.
  static std::pair<bool, bool> offered(const QWidget &dialog)
  {
    EXPECT_EQ(enabled(dialog, QDialogButtonBox::Save), enabled(dialog, QDialogButtonBox::Reset));
    return {enabled(dialog, QDialogButtonBox::Save), enabled(dialog, QDialogButtonBox::RestoreDefaults)};
  }
  static void selectText(const QWidget &dialog, const char *combo, const QString &text)
  {
    auto *box = child<QComboBox>(dialog, combo);
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
  }

  std::unique_ptr<ServerConfig> m_layout;
};

TEST_F(Preferences, NothingStoredOffersNothingAndShowsTheDefaults)
{
  auto dialog = open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Preferences"));
  EXPECT_EQ(offered(*dialog), std::make_pair(false, false));
  EXPECT_EQ(child<QComboBox>(*dialog, "comboLanguage")->currentText(), QStringLiteral("English"));
  EXPECT_EQ(child<QComboBox>(*dialog, "comboLogLevel")->currentIndex(), 3);
  EXPECT_EQ(child<QComboBox>(*dialog, "comboLogLevel")->currentData().toString(), QStringLiteral("INFO"))
      << "the stored \"Info\" matches the option name in any case";
  EXPECT_EQ(child<QComboBox>(*dialog, "comboInterface")->currentText(), QStringLiteral("Automatic"));
  EXPECT_EQ(child<QSpinBox>(*dialog, "sbPort")->value(), 24800);
  EXPECT_TRUE(child<QGroupBox>(*dialog, "groupSecurity")->isChecked());
  EXPECT_EQ(child<QLineEdit>(*dialog, "lineTlsCertPath")->text(),
            Settings::value(Settings::Security::Certificate).toString());
  EXPECT_FALSE(shownOnItsTab(child<QGroupBox>(*dialog, "groupService"))) << "never shown outside Windows";
  EXPECT_FALSE(child<QLineEdit>(*dialog, "lineCommandEnter")->isEnabled());
}

TEST_F(Preferences, TheLevelsCarryTheirOptionNamesAndTheWarningFollowsTheLevel)
{
  Settings::setValue(Settings::Log::Level, "debug");
  auto dialog = open();
  auto *levels = child<QComboBox>(*dialog, "comboLogLevel");
  ASSERT_EQ(levels->count(), 6);
  const QStringList options = {"FATAL", "ERROR", "WARNING", "INFO", "DEBUG", "VERBOSE"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(levels->itemData(i).toString(), options[i]);
  }
  EXPECT_EQ(levels->itemText(3), QStringLiteral("Info"));
  EXPECT_EQ(levels->itemData(3, Qt::ToolTipRole).toString(), QStringLiteral("General events [Default]"));
  auto *warning = child<QLabel>(*dialog, "lblDebugWarning");
  EXPECT_TRUE(shownOnItsTab(warning));
  EXPECT_EQ(offered(*dialog), std::make_pair(false, true));

  levels->setCurrentIndex(3);
  EXPECT_FALSE(shownOnItsTab(warning));
  EXPECT_EQ(offered(*dialog), std::make_pair(true, false));
  levels->setCurrentIndex(5);
  EXPECT_TRUE(shownOnItsTab(warning));
  levels->setCurrentIndex(2);
  EXPECT_FALSE(shownOnItsTab(warning));
  settingsButton(*dialog, QDialogButtonBox::Reset)->click();
  EXPECT_EQ(levels->currentIndex(), 4);
  EXPECT_TRUE(shownOnItsTab(warning));
  EXPECT_EQ(offered(*dialog), std::make_pair(false, true));
}

TEST_F(Preferences, SaveWritesEveryControlInItsOrderAndAReopenedDialogIsUnchanged)
{
  Settings::setValue(Settings::Core::Interface, "192.0.2.7");
  auto dialog = open();
  EXPECT_EQ(child<QComboBox>(*dialog, "comboInterface")->currentText(), QStringLiteral("192.0.2.7"))
      << "a stored address that is gone stays listed and selected";
  EXPECT_EQ(offered(*dialog).first, false);

  // First: toggling the service group reloads the TLS group from the stored values.
  child<QGroupBox>(*dialog, "groupService")->setChecked(true);
  child<QSpinBox>(*dialog, "sbPort")->setValue(24900);
  child<QComboBox>(*dialog, "comboInterface")->setCurrentIndex(0);
  child<QComboBox>(*dialog, "comboLogLevel")->setCurrentIndex(4);
  child<QGroupBox>(*dialog, "groupLogToFile")->setChecked(true);
  child<QLineEdit>(*dialog, "lineLogFilename")->setText(m_settings.path("core.log"));
  child<QCheckBox>(*dialog, "cbElevateDaemon")->setChecked(false);
  child<QRadioButton>(*dialog, "rbAutoHide")->setChecked(true);
  child<QCheckBox>(*dialog, "cbAutoUpdate")->setChecked(true);
  child<QCheckBox>(*dialog, "cbPreventSleep")->setChecked(true);
  child<QLineEdit>(*dialog, "lineTlsCertPath")->setText(m_settings.path("other.pem"));
  child<QGroupBox>(*dialog, "groupSecurity")->setChecked(false);
  child<QRadioButton>(*dialog, "rbExitOnClose")->setChecked(true);
  child<QRadioButton>(*dialog, "rbIconColorful")->setChecked(true);
  child<QCheckBox>(*dialog, "cbRequireClientCert")->setChecked(false);
  child<QCheckBox>(*dialog, "cbGuiDebug")->setChecked(true);
  child<QCheckBox>(*dialog, "cbShowVersion")->setChecked(true);
  child<QCheckBox>(*dialog, "cbRunEnterCommand")->setChecked(true);
  child<QCheckBox>(*dialog, "cbRunExitCommand")->setChecked(true);
  child<QLineEdit>(*dialog, "lineCommandEnter")->setText("say in");
  child<QLineEdit>(*dialog, "lineCommandExit")->setText("say out");
  EXPECT_EQ(offered(*dialog), std::make_pair(true, true));
  EXPECT_TRUE(child<QLineEdit>(*dialog, "lineCommandEnter")->isEnabled());

  QStringList written;
  QObject::connect(static_cast<Settings *>(Settings::instance()), &Settings::settingsChanged, dialog.get(),
                   [&written](const QString &key) { written.append(key); });
  settingsButton(*dialog, QDialogButtonBox::Save)->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The key length and the language are unchanged but were not stored yet, so they are written too.
  const QStringList order = {"core/port",
                             "core/interface",
                             "log/level",
                             "log/toFile",
                             "log/file",
                             "daemon/elevate",
                             "gui/autoHide",
                             "gui/enableUpdateCheck",
                             "core/preventSleep",
                             "security/certificate",
                             "security/keySize",
                             "security/tlsEnabled",
                             "gui/closeToTray",
                             "gui/symbolicTrayIcon",
                             "security/checkPeerFingerprints",
                             "core/language",
                             "log/guiDebug",
                             "gui/showVersionInTitle",
                             "core/enableEnterCommand",
                             "core/enableExitCommand",
                             "core/enterCommand",
                             "core/exitCommand",
                             "core/processMode"};
  EXPECT_EQ(written, order);

  EXPECT_EQ(Settings::value(Settings::Core::Port).toInt(), 24900);
  EXPECT_FALSE(Settings::value(Settings::Core::Interface).isValid()) << "Automatic removes the key";
  EXPECT_EQ(Settings::value(Settings::Log::Level).toString(), QStringLiteral("DEBUG"));
  EXPECT_EQ(Settings::value(Settings::Security::Certificate).toString(), m_settings.path("other.pem"));
  EXPECT_FALSE(Settings::value(Settings::Security::TlsEnabled).toBool());
  EXPECT_FALSE(Settings::value(Settings::Security::CheckPeers).toBool());
  EXPECT_FALSE(Settings::value(Settings::Gui::CloseToTray).toBool());
  EXPECT_FALSE(Settings::value(Settings::Gui::SymbolicTrayIcon).toBool());
  EXPECT_EQ(Settings::value(Settings::Core::ComputerExitCommand).toString(), QStringLiteral("say out"));
  EXPECT_EQ(Settings::value(Settings::Core::ProcessMode).toInt(), 0);
  EXPECT_EQ(Settings::value(Settings::Security::KeySize).toInt(), 2048);

  auto reopened = open();
  EXPECT_EQ(offered(*reopened), std::make_pair(false, true));
}

TEST_F(Preferences, AutomaticAgainstAStoredAddressIsAChange)
{
  Settings::setValue(Settings::Core::Interface, "192.0.2.7");
  auto dialog = open();
  child<QComboBox>(*dialog, "comboInterface")->setCurrentIndex(0);
  EXPECT_EQ(offered(*dialog).first, true);
  child<QComboBox>(*dialog, "comboInterface")
      ->setCurrentIndex(child<QComboBox>(*dialog, "comboInterface")->findText("192.0.2.7"));
  EXPECT_EQ(offered(*dialog).first, false);
}

TEST_F(Preferences, RestoreDefaultsShowsTheDefaultsWithoutStoringThem)
{
  Settings::setValue(Settings::Core::Port, 24999);
  Settings::setValue(Settings::Log::Level, "VERBOSE");
  Settings::setValue(Settings::Gui::Autohide, true);
  Settings::setValue(Settings::Gui::CloseToTray, false);
  Settings::setValue(Settings::Gui::SymbolicTrayIcon, false);
  Settings::setValue(Settings::Core::Interface, "192.0.2.7");
  Settings::setValue(Settings::Core::EnableEnterCommand, true);
  Settings::setValue(Settings::Core::ComputerEnterCommand, "say in");
  auto dialog = open();
  EXPECT_EQ(offered(*dialog), std::make_pair(false, true));

  settingsButton(*dialog, QDialogButtonBox::RestoreDefaults)->click();
  EXPECT_EQ(child<QSpinBox>(*dialog, "sbPort")->value(), 24800);
  EXPECT_EQ(child<QComboBox>(*dialog, "comboLogLevel")->currentText(), QStringLiteral("Info"));
  EXPECT_EQ(child<QComboBox>(*dialog, "comboInterface")->currentText(), QStringLiteral("Automatic"));
  EXPECT_TRUE(child<QRadioButton>(*dialog, "rbShowOnStart")->isChecked());
  EXPECT_TRUE(child<QRadioButton>(*dialog, "rbCloseToTray")->isChecked());
  EXPECT_TRUE(child<QRadioButton>(*dialog, "rbIconMono")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(*dialog, "cbRunEnterCommand")->isChecked());
  EXPECT_FALSE(child<QLineEdit>(*dialog, "lineCommandEnter")->isEnabled());
  EXPECT_FALSE(shownOnItsTab(child<QLabel>(*dialog, "lblDebugWarning")));
  EXPECT_EQ(offered(*dialog), std::make_pair(true, false));
  EXPECT_EQ(Settings::value(Settings::Core::Port).toInt(), 24999) << "nothing is stored before Save";

  // The TLS group keeps its stored values, so with one of them off the defaults are not all shown.
  Settings::setValue(Settings::Security::CheckPeers, false);
  auto other = open();
  settingsButton(*other, QDialogButtonBox::RestoreDefaults)->click();
  EXPECT_FALSE(child<QCheckBox>(*other, "cbRequireClientCert")->isChecked());
  EXPECT_EQ(offered(*other).second, true);
}

TEST_F(Preferences, ThePortIsOneTo65535)
{
  auto dialog = open();
  auto *port = child<QSpinBox>(*dialog, "sbPort");
  EXPECT_EQ(port->minimum(), 1);
  EXPECT_EQ(port->maximum(), 65535);
  Settings::setValue(Settings::Core::Port, 0);
  auto zero = open();
  EXPECT_EQ(child<QSpinBox>(*zero, "sbPort")->value(), 1);
  EXPECT_EQ(offered(*zero).first, true) << "the stored 0 is not kept";
}

TEST_F(Preferences, AReadOnlySettingsFileDisablesEveryEditingControl)
{
  ReadOnlySettings readOnly(m_settings.path("blocked"));
  auto dialog = open();
  for (const char *name :
       {"sbPort", "comboInterface", "comboLogLevel", "groupLogToFile", "comboLanguage", "cbShowVersion",
        "rbIconMono", "btnClearAllSettings", "lineTlsCertPath", "groupSecurity", "btnTlsRegenCert",
        "cbRequireClientCert", "cbRunEnterCommand", "groupService"}) {
    EXPECT_FALSE(child<QWidget>(*dialog, name)->isEnabled()) << name;
  }
  EXPECT_FALSE(shownIn(settingsButton(*dialog, QDialogButtonBox::Save)));
  EXPECT_TRUE(shownIn(settingsButton(*dialog, QDialogButtonBox::Cancel)));
}

TEST_F(Preferences, RemovingAllSettingsIsAskedFirst)
{
  auto dialog = open();
  QSignalSpy removal(dialog.get(), &SettingsDialog::requestRemoveAllSettings);
  {
    MessageBoxAnswers answers({QMessageBox::No});
    child<QPushButton>(*dialog, "btnClearAllSettings")->click();
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_TRUE(answers.boxes().front().startsWith(QStringLiteral("Tolvane Clear Settings: ")));
    EXPECT_TRUE(answers.boxes().front().contains(QStringLiteral("clear all settings and restart Tolvane?")));
  }
  EXPECT_EQ(removal.count(), 0);
  MessageBoxAnswers answers({QMessageBox::Yes});
  child<QPushButton>(*dialog, "btnClearAllSettings")->click();
  EXPECT_EQ(removal.count(), 1);
}

TEST_F(Preferences, ALanguageChangeRetranslatesTheDialog)
{
  auto dialog = open();
  TildeTranslator tilde("SettingsDialog");
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("~Preferences"));
  EXPECT_EQ(child<QComboBox>(*dialog, "comboLogLevel")->itemData(0, Qt::ToolTipRole).toString(),
            QStringLiteral("~Required messages"));
  EXPECT_EQ(child<QComboBox>(*dialog, "comboLogLevel")->count(), 6) << "renamed in place";
}

TEST_F(Preferences, ChoosingALanguageAppliesAndStoresItAtOnce)
{
  // A German catalogue that names its language and translates the dialog's title.
  const QString folder = m_settings.path("translations");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString ts = folder + "/brimlock_de.ts";
  QFile file(ts);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"de_DE\">\n"
      "<context><name>i18n</name><message><source>LocalizedName</source>"
      "<translation>Deutsch</translation></message></context>\n"
      "<context><name>SettingsDialog</name><message><source>Preferences</source>"
      "<translation>Einstellungen</translation></message></context>\n</TS>\n");
  file.close();
  QProcess lrelease;
  lrelease.start(QStringLiteral(TOLVANE_LRELEASE_PATH), {"-silent", ts, "-qm", folder + "/brimlock_de.qm"});
  ASSERT_TRUE(lrelease.waitForFinished(60000));
  ASSERT_EQ(lrelease.exitCode(), 0);
  I18N::resetForTesting({folder}, {});

  auto dialog = open();
  auto *languages = child<QComboBox>(*dialog, "comboLanguage");
  EXPECT_EQ(languages->count(), 2);
  EXPECT_EQ(languages->currentText(), QStringLiteral("English"));
  selectText(*dialog, "comboLanguage", "Deutsch");
  announceLanguageChange();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Einstellungen"));
  EXPECT_EQ(Settings::value(Settings::Core::Language).toString(), QStringLiteral("de"));
  EXPECT_EQ(offered(*dialog).second, true) << "a language other than English is no default";
  settingsButton(*dialog, QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(Settings::value(Settings::Core::Language).toString(), QStringLiteral("de")) << "Cancel keeps it";
}

class PreferencesTls : public Preferences
{
protected:
  void SetUp() override
  {
    Preferences::SetUp();
    Settings::setValue(Settings::Security::Certificate, m_settings.path("tls/tolvane.pem"));
    ASSERT_TRUE(brimlock::gui::TlsUtility::generateCertificate());
  }
  static QByteArray contents(const QString &path)
  {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(PreferencesTls, TheIndicatorShowsTheKeyLengthOfTheStoredFile)
{
  auto dialog = open();
  EXPECT_EQ(child<QLabel>(*dialog, "lblTlsCertInfo")->toolTip(), QStringLiteral("Key length: 2048 bits"));
  EXPECT_EQ(child<QComboBox>(*dialog, "comboTlsKeyLength")->currentText(), QStringLiteral("2048"));
}

TEST_F(PreferencesTls, RegeneratingAsksStopsAudioListeningAndUsesTheStoredPathAndKeyLength)
{
  const QString stored = m_settings.path("tls/tolvane.pem");
  const QByteArray before = contents(stored);
  auto dialog = open();
  QStringList events;
  QObject::connect(dialog.get(), &SettingsDialog::requestStopAudioListening,
                   [&] { events.append(contents(stored) == before ? "stop before" : "stop after"); });
  selectText(*dialog, "comboTlsKeyLength", "4096");
  EXPECT_EQ(Settings::value(Settings::Security::KeySize).toInt(), 4096) << "stored at once";
  EXPECT_EQ(offered(*dialog).first, false) << "the key length alone is no unsaved change";
  child<QLineEdit>(*dialog, "lineTlsCertPath")->setText(m_settings.path("typed.pem"));

  {
    MessageBoxAnswers answers({QMessageBox::No});
    child<QPushButton>(*dialog, "btnTlsRegenCert")->click();
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_TRUE(answers.boxes().front().startsWith(QStringLiteral("Regenerate TLS Certificate: ")));
  }
  EXPECT_EQ(contents(stored), before);
  EXPECT_TRUE(events.isEmpty());

  {
    MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
    child<QPushButton>(*dialog, "btnTlsRegenCert")->click();
    ASSERT_EQ(answers.boxes().size(), 2);
    EXPECT_EQ(answers.boxes().at(1),
              QStringLiteral("TLS Certificate Regenerated: TLS certificate regenerated successfully."));
  }
  EXPECT_EQ(events, QStringList{"stop before"});
  EXPECT_NE(contents(stored), before);
  EXPECT_FALSE(QFile::exists(m_settings.path("typed.pem")));
  EXPECT_EQ(brimlock::gui::TlsUtility::getCertKeyLength(stored), 4096);
  EXPECT_EQ(child<QLabel>(*dialog, "lblTlsCertInfo")->toolTip(), QStringLiteral("Key length: 4096 bits"));

  settingsButton(*dialog, QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(Settings::value(Settings::Security::KeySize).toInt(), 4096) << "Cancel does not undo it";
}

TEST_F(PreferencesTls, SwitchingTlsOrTheClientCheckOffIsConfirmedFirst)
{
  auto dialog = open();
  auto *tls = child<QGroupBox>(*dialog, "groupSecurity");
  auto *requireCertificates = child<QCheckBox>(*dialog, "cbRequireClientCert");
  {
    MessageBoxAnswers answers({QMessageBox::No});
    requireCertificates->click();
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_TRUE(answers.boxes().front().contains(QStringLiteral("Stop requiring client certificates?")));
  }
  EXPECT_TRUE(requireCertificates->isChecked());
  {
    MessageBoxAnswers answers({QMessageBox::Yes});
    requireCertificates->click();
  }
  EXPECT_FALSE(requireCertificates->isChecked());
  {
    MessageBoxAnswers answers({});
    requireCertificates->click();
    EXPECT_TRUE(answers.boxes().isEmpty()) << "switching on asks nothing";
  }
  EXPECT_TRUE(requireCertificates->isChecked());

  tls->setFocus();
  {
    MessageBoxAnswers answers({QMessageBox::No});
    QTest::keyClick(tls, Qt::Key_Space);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_TRUE(answers.boxes().front().contains(QStringLiteral("Switch TLS encryption off?")));
  }
  EXPECT_TRUE(tls->isChecked());
  EXPECT_TRUE(child<QPushButton>(*dialog, "btnTlsRegenCert")->isEnabled());
  {
    MessageBoxAnswers answers({QMessageBox::Yes});
    QTest::keyClick(tls, Qt::Key_Space);
  }
  EXPECT_FALSE(tls->isChecked());
  EXPECT_FALSE(child<QPushButton>(*dialog, "btnTlsRegenCert")->isEnabled());
  EXPECT_FALSE(requireCertificates->isEnabled());
  EXPECT_TRUE(Settings::value(Settings::Security::TlsEnabled).toBool()) << "stored only by Save";
  EXPECT_EQ(offered(*dialog).first, true);
}

TEST_F(PreferencesTls, AClientNeverRequiresClientCertificates)
{
  auto dialog = open(Settings::CoreMode::Client);
  EXPECT_FALSE(child<QCheckBox>(*dialog, "cbRequireClientCert")->isEnabled());
  EXPECT_TRUE(child<QComboBox>(*dialog, "comboTlsKeyLength")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(*dialog, "btnTlsRegenCert")->isEnabled());
}

} // namespace
