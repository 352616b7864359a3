#include "gui/classic/SettingsDialog.h"

#include "gui/base/I18N.h"
#include "gui/base/NetworkMonitor.h"
#include "gui/classic/SettingsDialogButtonBox.h"
#include "gui/dialogs/TlsUtility.h"
#include "settings/Constants.h"
#include "settings/LogLevel.h"
#include "settings/Settings.h"
#include "ui_SettingsDialog.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSysInfo>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

constexpr int kInfoLevelIndex = 3;
constexpr int kKeyLengthIconSize = 24;
constexpr int kHighKeyLength = 4096;
constexpr int kMediumKeyLength = 2048;

bool storedBool(const QString &key)
{
  return Settings::value(key).toBool();
}

QString storedText(const QString &key)
{
  return Settings::value(key).toString();
}

bool defaultBool(const QString &key)
{
  return Settings::defaultValue(key).toBool();
}

QString defaultText(const QString &key)
{
  return Settings::defaultValue(key).toString();
}

bool isServiceMode(const QVariant &processMode)
{
  return processMode.toInt() == static_cast<int>(Settings::ProcessMode::Service);
}

bool isWindows()
{
  return QSysInfo::productType() == QLatin1String("windows");
}

// The index of the level whose option name is the text (in any case), or -1.
int levelIndexOf(const QString &option)
{
  for (int i = 0; i < LogLevel::m_levelOptions.size(); ++i) {
    if (LogLevel::m_levelOptions.at(i).compare(option, Qt::CaseInsensitive) == 0) {
      return i;
    }
  }
  return -1;
}

QString keyLengthIcon(int bits)
{
  if (bits == kHighKeyLength) {
    return QStringLiteral("security-high");
  }
  return bits == kMediumKeyLength ? QStringLiteral("security-medium") : QStringLiteral("security-low");
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent, const ServerConfig &config, Settings::CoreMode mode)
    : QDialog(parent), m_ui(std::make_unique<Ui::SettingsDialog>()), m_serverConfig(config), m_mode(mode),
      m_buttonBox(nullptr)
{
  m_ui->setupUi(this);
  m_buttonBox = new SettingsDialogButtonBox(this);
  layout()->addWidget(m_buttonBox);
  m_ui->tabWidget->setCurrentIndex(0);
  m_ui->lineCommandEnter->setEnabled(false);
  m_ui->lineCommandExit->setEnabled(false);

  // The list is filled before the connections exist, so filling it switches no language.
  I18N::reDetectLanguages();
  m_ui->comboLanguage->addItems(I18N::detectedLanguages());
  m_ui->comboLanguage->setCurrentIndex(
      m_ui->comboLanguage->findText(I18N::toNativeName(I18N::currentLanguage()), Qt::MatchExactly));

  updateText();

  const QString appIcon = QGuiApplication::desktopFileName();
  m_ui->btnClearAllSettings->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear-all")));
  m_ui->rbIconColorful->setIcon(QIcon::fromTheme(appIcon));
  m_ui->rbIconMono->setIcon(QIcon::fromTheme(QStringLiteral("%1-symbolic").arg(appIcon)));
  m_ui->btnBrowseLog->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
  m_ui->btnTlsCertPath->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
  m_ui->btnTlsRegenCert->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
  m_ui->comboTlsKeyLength->setItemIcon(0, QIcon::fromTheme(QStringLiteral("security-medium")));
  m_ui->comboTlsKeyLength->setItemIcon(1, QIcon::fromTheme(QStringLiteral("security-high")));
  m_ui->tabWidget->setCurrentIndex(0);

  for (const QString &address : brimlock::gui::NetworkMonitor::validAddresses()) {
    if (m_ui->comboInterface->findText(address, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
      m_ui->comboInterface->addItem(address, address);
    }
  }
  // A stored address that is gone stays selectable.
  const QString storedInterface = storedText(Settings::Core::Interface);
  if (!storedInterface.isEmpty() &&
      m_ui->comboInterface->findData(storedInterface, Qt::UserRole,
                                     Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    m_ui->comboInterface->addItem(storedInterface, storedInterface);
  }

  loadFromConfig();
  m_ui->lblDebugWarning->setVisible(m_ui->comboLogLevel->currentIndex() > kInfoLevelIndex);

  adjustSize();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  setFixedHeight(height());
  setWindowFlags((windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) |
                 Qt::CustomizeWindowHint);

  setButtonBoxEnabledButtons();
  initConnections();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::initConnections()
{
  connect(m_buttonBox, &SettingsDialogButtonBox::accepted, this, &SettingsDialog::accept);
  connect(m_buttonBox, &SettingsDialogButtonBox::rejected, this, &SettingsDialog::reject);
  connect(m_buttonBox, &SettingsDialogButtonBox::reset, this, &SettingsDialog::loadFromConfig);
  connect(m_buttonBox, &SettingsDialogButtonBox::restoreDefault, this, &SettingsDialog::resetToDefault);
  connect(m_ui->cbRunEnterCommand, &QCheckBox::toggled, m_ui->lineCommandEnter, &QLineEdit::setEnabled);
  connect(m_ui->cbRunExitCommand, &QCheckBox::toggled, m_ui->lineCommandExit, &QLineEdit::setEnabled);
  connect(m_ui->groupSecurity, &QGroupBox::toggled, this, &SettingsDialog::updateTlsControlsEnabled);
  connect(m_ui->groupService, &QGroupBox::toggled, this, &SettingsDialog::updateControls);
  connect(m_ui->btnClearAllSettings, &QPushButton::clicked, this, &SettingsDialog::resetAllSettings);
  connect(m_ui->btnTlsRegenCert, &QPushButton::clicked, this, &SettingsDialog::regenCertificates);
  connect(m_ui->comboTlsKeyLength, &QComboBox::currentIndexChanged, this,
          &SettingsDialog::updateRequestedKeySize);
  connect(m_ui->btnTlsCertPath, &QPushButton::clicked, this, &SettingsDialog::browseCertificatePath);
  connect(m_ui->btnBrowseLog, &QPushButton::clicked, this, &SettingsDialog::browseLogPath);
  connect(m_ui->groupLogToFile, &QGroupBox::toggled, this, &SettingsDialog::setLogToFile);
  connect(m_ui->comboLogLevel, &QComboBox::currentIndexChanged, this, &SettingsDialog::logLevelChanged);
  connect(m_ui->comboLanguage, &QComboBox::currentTextChanged, this,
          [](const QString &name) { I18N::setLanguage(I18N::nativeTo639Name(name)); });
  // Only a user's click asks: loading and restoring switch these without a question.
  connect(m_ui->groupSecurity, &QGroupBox::clicked, this, [this](bool checked) {
    if (!checked && !confirmSecurityOff(tr("Without TLS encryption, everything typed on the shared keyboard, "
                                           "passwords included, and every shared clipboard travel over the "
                                           "network in the clear.\n\nSwitch TLS encryption off?"))) {
      m_ui->groupSecurity->setChecked(true);
    }
  });
  connect(m_ui->cbRequireClientCert, &QCheckBox::clicked, this, [this](bool checked) {
    if (!checked &&
        !confirmSecurityOff(tr("Without client certificate checks, any computer that reaches this "
                               "one over the network can connect as a client and receive what is "
                               "typed and copied here.\n\nStop requiring client certificates?"))) {
      m_ui->cbRequireClientCert->setChecked(true);
    }
  });

  for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
           m_ui->rbIconMono, m_ui->rbAutoHide, m_ui->cbPreventSleep, m_ui->rbCloseToTray,
           m_ui->cbElevateDaemon, m_ui->cbAutoUpdate, m_ui->cbGuiDebug, m_ui->cbShowVersion,
           m_ui->cbRequireClientCert, m_ui->cbRunEnterCommand, m_ui->cbRunExitCommand}) {
    connect(button, &QAbstractButton::toggled, this, &SettingsDialog::setButtonBoxEnabledButtons);
  }
  for (QGroupBox *group : {m_ui->groupLogToFile, m_ui->groupService, m_ui->groupSecurity}) {
    connect(group, &QGroupBox::toggled, this, &SettingsDialog::setButtonBoxEnabledButtons);
  }
  connect(m_ui->sbPort, &QSpinBox::valueChanged, this, &SettingsDialog::setButtonBoxEnabledButtons);
  for (QComboBox *combo :
       {m_ui->comboLogLevel, m_ui->comboInterface, m_ui->comboTlsKeyLength, m_ui->comboLanguage}) {
    connect(combo, &QComboBox::currentIndexChanged, this, &SettingsDialog::setButtonBoxEnabledButtons);
  }
  for (QLineEdit *line :
       {m_ui->lineLogFilename, m_ui->lineTlsCertPath, m_ui->lineCommandEnter, m_ui->lineCommandExit}) {
    connect(line, &QLineEdit::textChanged, this, &SettingsDialog::setButtonBoxEnabledButtons);
  }
  connect(qobject_cast<Settings *>(Settings::instance()), &Settings::settingsWritableChanged, this,
          &SettingsDialog::updateControls);
}

void SettingsDialog::accept()
{
  Settings::setValue(Settings::Core::Port, m_ui->sbPort->value());
  Settings::setValue(Settings::Core::Interface, m_ui->comboInterface->currentData());
  Settings::setValue(Settings::Log::Level, m_ui->comboLogLevel->currentData());
  Settings::setValue(Settings::Log::ToFile, m_ui->groupLogToFile->isChecked());
  Settings::setValue(Settings::Log::File, m_ui->lineLogFilename->text());
  Settings::setValue(Settings::Daemon::Elevate, m_ui->cbElevateDaemon->isChecked());
  Settings::setValue(Settings::Gui::Autohide, m_ui->rbAutoHide->isChecked());
  Settings::setValue(Settings::Gui::AutoUpdateCheck, m_ui->cbAutoUpdate->isChecked());
  Settings::setValue(Settings::Core::PreventSleep, m_ui->cbPreventSleep->isChecked());
  Settings::setValue(Settings::Security::Certificate, m_ui->lineTlsCertPath->text());
  Settings::setValue(Settings::Security::KeySize, m_ui->comboTlsKeyLength->currentText().toInt());
  Settings::setValue(Settings::Security::TlsEnabled, m_ui->groupSecurity->isChecked());
  Settings::setValue(Settings::Gui::CloseToTray, m_ui->rbCloseToTray->isChecked());
  Settings::setValue(Settings::Gui::SymbolicTrayIcon, m_ui->rbIconMono->isChecked());
  Settings::setValue(Settings::Security::CheckPeers, m_ui->cbRequireClientCert->isChecked());
  Settings::setValue(Settings::Core::Language, I18N::nativeTo639Name(m_ui->comboLanguage->currentText()));
  Settings::setValue(Settings::Log::GuiDebug, m_ui->cbGuiDebug->isChecked());
  Settings::setValue(Settings::Gui::ShowVersionInTitle, m_ui->cbShowVersion->isChecked());
  Settings::setValue(Settings::Core::EnableEnterCommand, m_ui->cbRunEnterCommand->isChecked());
  Settings::setValue(Settings::Core::EnableExitCommand, m_ui->cbRunExitCommand->isChecked());
  Settings::setValue(Settings::Core::ComputerEnterCommand, m_ui->lineCommandEnter->text());
  Settings::setValue(Settings::Core::ComputerExitCommand, m_ui->lineCommandExit->text());
  Settings::setValue(Settings::Core::ProcessMode,
                     static_cast<int>(m_ui->groupService->isChecked() ? Settings::ProcessMode::Service
                                                                      : Settings::ProcessMode::Desktop));
  QDialog::accept();
}

void SettingsDialog::changeEvent(QEvent *event)
{
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    m_ui->retranslateUi(this);
    updateText();
  }
}

void SettingsDialog::updateText()
{
  const QStringList tooltips = {tr("Required messages"), tr("Non-fatal errors"),
                                tr("General warnings"),  tr("General events [Default]"),
                                tr("Debug entries"),     tr("Verbose debug output")};
  const bool fill = m_ui->comboLogLevel->count() == 0;
  for (int i = 0; i < LogLevel::m_levelNames.size(); ++i) {
    const QString name =
        QCoreApplication::translate("LogLevel", LogLevel::m_levelNames.at(i).toUtf8().constData());
    if (fill) {
      m_ui->comboLogLevel->addItem(name, LogLevel::m_levelOptions.at(i));
    } else {
      m_ui->comboLogLevel->setItemText(i, name);
    }
    m_ui->comboLogLevel->setItemData(i, tooltips.value(i), Qt::ToolTipRole);
  }
}

void SettingsDialog::loadFromConfig()
{
  m_ui->sbPort->setValue(Settings::value(Settings::Core::Port).toInt());
  m_ui->comboLogLevel->setCurrentIndex(levelIndexOf(Settings::logLevelText()));
  m_ui->groupLogToFile->setChecked(storedBool(Settings::Log::ToFile));
  m_ui->lineLogFilename->setText(storedText(Settings::Log::File));
  m_ui->cbPreventSleep->setChecked(storedBool(Settings::Core::PreventSleep));
  m_ui->cbElevateDaemon->setChecked(storedBool(Settings::Daemon::Elevate));
  m_ui->cbAutoUpdate->setChecked(storedBool(Settings::Gui::AutoUpdateCheck));
  m_ui->cbGuiDebug->setChecked(storedBool(Settings::Log::GuiDebug));
  m_ui->cbShowVersion->setChecked(storedBool(Settings::Gui::ShowVersionInTitle));
  m_ui->cbRunEnterCommand->setChecked(storedBool(Settings::Core::EnableEnterCommand));
  m_ui->cbRunExitCommand->setChecked(storedBool(Settings::Core::EnableExitCommand));
  m_ui->lineCommandEnter->setText(storedText(Settings::Core::ComputerEnterCommand));
  m_ui->lineCommandExit->setText(storedText(Settings::Core::ComputerExitCommand));

  m_ui->groupService->setChecked(isServiceMode(Settings::value(Settings::Core::ProcessMode)));
  m_ui->groupService->setVisible(isWindows());

  const bool mono = storedBool(Settings::Gui::SymbolicTrayIcon);
  m_ui->rbIconMono->setChecked(mono);
  m_ui->rbIconColorful->setChecked(!mono);
  const bool autoHide = storedBool(Settings::Gui::Autohide);
  m_ui->rbAutoHide->setChecked(autoHide);
  m_ui->rbShowOnStart->setChecked(!autoHide);
  const bool closeToTray = storedBool(Settings::Gui::CloseToTray);
  m_ui->rbCloseToTray->setChecked(closeToTray);
  m_ui->rbExitOnClose->setChecked(!closeToTray);

  m_ui->lblDebugWarning->setVisible(m_ui->comboLogLevel->currentIndex() > kInfoLevelIndex);

  m_ui->comboInterface->setCurrentIndex(
      m_ui->comboInterface->findText(storedText(Settings::Core::Interface), Qt::MatchExactly));
  m_interfaceFound = m_ui->comboInterface->currentIndex() > 0;
  if (!m_interfaceFound) {
    m_ui->comboInterface->setCurrentIndex(0);
  }

  qDebug("load from config done");
  updateControls();
}

void SettingsDialog::resetToDefault()
{
  m_ui->sbPort->setValue(Settings::defaultValue(Settings::Core::Port).toInt());
  const int level = levelIndexOf(defaultText(Settings::Log::Level));
  m_ui->comboLogLevel->setCurrentIndex(level >= 0 ? level : kInfoLevelIndex);

  m_ui->groupLogToFile->setChecked(defaultBool(Settings::Log::ToFile));
  m_ui->lineLogFilename->setText(defaultText(Settings::Log::File));
  m_ui->cbPreventSleep->setChecked(defaultBool(Settings::Core::PreventSleep));
  m_ui->cbElevateDaemon->setChecked(defaultBool(Settings::Daemon::Elevate));
  m_ui->cbAutoUpdate->setChecked(defaultBool(Settings::Gui::AutoUpdateCheck));
  m_ui->cbGuiDebug->setChecked(defaultBool(Settings::Log::GuiDebug));
  m_ui->cbShowVersion->setChecked(defaultBool(Settings::Gui::ShowVersionInTitle));
  m_ui->cbRunEnterCommand->setChecked(defaultBool(Settings::Core::EnableEnterCommand));
  m_ui->cbRunExitCommand->setChecked(defaultBool(Settings::Core::EnableExitCommand));
  m_ui->lineCommandEnter->setText(defaultText(Settings::Core::ComputerEnterCommand));
  m_ui->lineCommandExit->setText(defaultText(Settings::Core::ComputerExitCommand));

  const bool autoHide = defaultBool(Settings::Gui::Autohide);
  m_ui->rbAutoHide->setChecked(autoHide);
  m_ui->rbShowOnStart->setChecked(!autoHide);
  const bool closeToTray = defaultBool(Settings::Gui::CloseToTray);
  m_ui->rbCloseToTray->setChecked(closeToTray);
  m_ui->rbExitOnClose->setChecked(!closeToTray);

  m_ui->groupService->setChecked(isServiceMode(Settings::defaultValue(Settings::Core::ProcessMode)));
  m_ui->groupService->setVisible(isWindows());
  const bool mono = defaultBool(Settings::Gui::SymbolicTrayIcon);
  m_ui->rbIconMono->setChecked(mono);
  m_ui->rbIconColorful->setChecked(!mono);

  m_ui->lblDebugWarning->setVisible(false);
  m_ui->comboInterface->setCurrentIndex(0);

  qDebug("reset to default values");
  updateControls();
  setButtonBoxEnabledButtons();
}

void SettingsDialog::updateControls()
{
  const bool writable = Settings::isWritable();
  for (QWidget *widget : std::initializer_list<QWidget *>{
           m_ui->sbPort,        m_ui->comboInterface, m_ui->comboLogLevel,     m_ui->groupLogToFile,
           m_ui->comboLanguage, m_ui->cbShowVersion,  m_ui->cbGuiDebug,        m_ui->rbIconColorful,
           m_ui->rbIconMono,    m_ui->rbAutoHide,     m_ui->rbShowOnStart,     m_ui->btnClearAllSettings,
           m_ui->cbAutoUpdate,  m_ui->cbPreventSleep, m_ui->lineTlsCertPath,   m_ui->comboTlsKeyLength,
           m_ui->rbCloseToTray, m_ui->rbExitOnClose,  m_ui->cbRunEnterCommand, m_ui->cbRunExitCommand}) {
    widget->setEnabled(writable);
  }
  m_ui->lineCommandEnter->setEnabled(writable && m_ui->cbRunEnterCommand->isChecked());
  m_ui->lineCommandExit->setEnabled(writable && m_ui->cbRunExitCommand->isChecked());

  if (Settings::isPortableMode()) {
    m_ui->groupService->setVisible(false);
  } else {
    m_ui->groupService->setEnabled(writable);
    m_ui->cbElevateDaemon->setEnabled(writable && m_ui->groupService->isChecked());
  }
  m_ui->widgetLogFilename->setEnabled(writable && m_ui->groupLogToFile->isChecked());
  updateTlsControls();
}

void SettingsDialog::logLevelChanged()
{
  m_ui->lblDebugWarning->setVisible(m_ui->comboLogLevel->currentIndex() > kInfoLevelIndex);
}

void SettingsDialog::setLogToFile(bool logToFile)
{
  m_ui->widgetLogFilename->setEnabled(logToFile);
}

void SettingsDialog::browseLogPath()
{
  const QString path = QFileDialog::getSaveFileName(
      this, tr("Save log file to..."), m_ui->lineLogFilename->text(), QStringLiteral("Logs (*.log *.txt)"));
  if (!path.isEmpty()) {
    m_ui->lineLogFilename->setText(path);
  }
}

void SettingsDialog::resetAllSettings()
{
  const QMessageBox::StandardButton answer =
      QMessageBox::question(this, tr("%1 Clear Settings").arg(kAppName),
                            tr("<p>Are you sure you want to clear all settings and restart %1?</p> <p>This "
                               "action cannot be undone.</p>")
                                .arg(kAppName),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
  if (answer == QMessageBox::Yes) {
    emit requestRemoveAllSettings();
  }
}

void SettingsDialog::setButtonBoxEnabledButtons()
{
  const bool modified = isModified();
  m_buttonBox->enableSave(modified);
  m_buttonBox->enableReset(modified);
  m_buttonBox->enableRestoreDefaults(!isDefault());
}

std::vector<std::pair<bool, QString>> SettingsDialog::checkedControls() const
{
  return {
      {m_ui->groupLogToFile->isChecked(), Settings::Log::ToFile},
      {m_ui->rbAutoHide->isChecked(), Settings::Gui::Autohide},
      {m_ui->cbPreventSleep->isChecked(), Settings::Core::PreventSleep},
      {m_ui->rbCloseToTray->isChecked(), Settings::Gui::CloseToTray},
      {m_ui->cbElevateDaemon->isChecked(), Settings::Daemon::Elevate},
      {m_ui->cbAutoUpdate->isChecked(), Settings::Gui::AutoUpdateCheck},
      {m_ui->cbGuiDebug->isChecked(), Settings::Log::GuiDebug},
      {m_ui->cbShowVersion->isChecked(), Settings::Gui::ShowVersionInTitle},
      {m_ui->rbIconMono->isChecked(), Settings::Gui::SymbolicTrayIcon},
      {m_ui->groupSecurity->isChecked(), Settings::Security::TlsEnabled},
      {m_ui->cbRequireClientCert->isChecked(), Settings::Security::CheckPeers},
      {m_ui->cbRunEnterCommand->isChecked(), Settings::Core::EnableEnterCommand},
      {m_ui->cbRunExitCommand->isChecked(), Settings::Core::EnableExitCommand},
  };
}

std::vector<std::pair<QString, QString>> SettingsDialog::textControls() const
{
  return {
      {m_ui->lineLogFilename->text(), Settings::Log::File},
      {m_ui->lineTlsCertPath->text(), Settings::Security::Certificate},
      {m_ui->comboTlsKeyLength->currentText(), Settings::Security::KeySize},
      {m_ui->lineCommandEnter->text(), Settings::Core::ComputerEnterCommand},
      {m_ui->lineCommandExit->text(), Settings::Core::ComputerExitCommand},
  };
}

bool SettingsDialog::isModified() const
{
  if (m_ui->sbPort->value() != Settings::value(Settings::Core::Port).toInt() ||
      m_ui->comboLogLevel->currentData().toString().compare(Settings::logLevelText(), Qt::CaseInsensitive) !=
          0 ||
      m_ui->groupService->isChecked() != isServiceMode(Settings::value(Settings::Core::ProcessMode))) {
    return true;
  }
  for (const auto &[checked, key] : checkedControls()) {
    if (checked != storedBool(key)) {
      return true;
    }
  }
  for (const auto &[text, key] : textControls()) {
    if (text != storedText(key)) {
      return true;
    }
  }
  // No stored language means the one in use: opening the dialog is no change.
  QString language = storedText(Settings::Core::Language);
  if (language.isEmpty()) {
    language = I18N::currentLanguage();
  }
  if (I18N::nativeTo639Name(m_ui->comboLanguage->currentText()) != language) {
    return true;
  }
  if (!m_interfaceFound && m_ui->comboInterface->currentIndex() == 0) {
    return false;
  }
  return m_ui->comboInterface->currentText() != storedText(Settings::Core::Interface);
}

bool SettingsDialog::isDefault() const
{
  for (const auto &[checked, key] : checkedControls()) {
    if (checked != defaultBool(key)) {
      return false;
    }
  }
  for (const auto &[text, key] : textControls()) {
    if (text != defaultText(key)) {
      return false;
    }
  }
  const int defaultLevel = levelIndexOf(defaultText(Settings::Log::Level));
  return m_ui->sbPort->value() == Settings::defaultValue(Settings::Core::Port).toInt() &&
         m_ui->comboLogLevel->currentIndex() == (defaultLevel >= 0 ? defaultLevel : kInfoLevelIndex) &&
         m_ui->groupService->isChecked() ==
             isServiceMode(Settings::defaultValue(Settings::Core::ProcessMode)) &&
         m_ui->comboInterface->currentIndex() == 0 &&
         m_ui->comboLanguage->currentText() == QLatin1String("English");
}

void SettingsDialog::updateTlsControls()
{
  const QString certificate = storedText(Settings::Security::Certificate);
  if (QFile::exists(certificate)) {
    updateKeyLengthOnFile(certificate);
  }
  const int keyLength = m_ui->comboTlsKeyLength->findText(storedText(Settings::Security::KeySize));
  if (keyLength >= 0) {
    m_ui->comboTlsKeyLength->setCurrentIndex(keyLength);
  }
  m_ui->lineTlsCertPath->setText(certificate);
  m_ui->cbRequireClientCert->setChecked(storedBool(Settings::Security::CheckPeers));
  m_ui->groupSecurity->setChecked(brimlock::gui::TlsUtility::isEnabled());
  m_ui->groupSecurity->setEnabled(Settings::isWritable());
  updateTlsControlsEnabled();
}

void SettingsDialog::updateTlsControlsEnabled()
{
  const bool on = m_ui->groupSecurity->isChecked() && Settings::isWritable();
  for (QWidget *widget :
       std::initializer_list<QWidget *>{m_ui->lblTlsKeyLength, m_ui->comboTlsKeyLength, m_ui->lblTlsCert,
                                        m_ui->widgetTlsCert, m_ui->btnTlsRegenCert}) {
    widget->setEnabled(on);
  }
  m_ui->cbRequireClientCert->setEnabled(on && m_mode != Settings::CoreMode::Client);
}

void SettingsDialog::updateKeyLengthOnFile(const QString &path)
{
  if (!QFile::exists(path)) {
    qCritical("tls certificate file not found: %s", qUtf8Printable(path));
    return;
  }
  const int bits = brimlock::gui::TlsUtility::getCertKeyLength(path);
  m_ui->lblTlsCertInfo->setPixmap(
      QIcon::fromTheme(keyLengthIcon(bits)).pixmap(kKeyLengthIconSize, kKeyLengthIconSize));
  m_ui->lblTlsCertInfo->setToolTip(tr("Key length: %1 bits").arg(bits));
}

void SettingsDialog::updateRequestedKeySize() const
{
  const QString requested = m_ui->comboTlsKeyLength->currentText();
  if (requested != storedText(Settings::Security::KeySize)) {
    // Stored at once, so that a regeneration before Save uses it.
    Settings::setValue(Settings::Security::KeySize, requested.toInt());
  }
}

void SettingsDialog::browseCertificatePath()
{
  const QString path = QFileDialog::getSaveFileName(
      this, tr("Select a TLS certificate to use..."), m_ui->lineTlsCertPath->text(),
      QStringLiteral("Cert (*.pem)"), nullptr, QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) {
    return;
  }
  m_ui->lineTlsCertPath->setText(path);
  if (QFile::exists(path)) {
    updateKeyLengthOnFile(path);
  } else {
    qDebug("no tls certificate file at: %s", qUtf8Printable(path));
  }
}

void SettingsDialog::regenCertificates()
{
  // A new certificate means a new fingerprint that every peer has to trust again: never by
  // one stray click.
  const QMessageBox::StandardButton answer = QMessageBox::question(
      this, tr("Regenerate TLS Certificate"),
      tr("A new certificate gives this computer a new fingerprint: every computer that trusts the "
         "current one has to trust the new one again, and audio sharing stops listening for peers.\n\n"
         "Regenerate the TLS certificate?"),
      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer != QMessageBox::Yes) {
    return;
  }
  emit requestStopAudioListening();
  if (!brimlock::gui::TlsUtility::generateCertificate()) {
    return;
  }
  QMessageBox::information(this, tr("TLS Certificate Regenerated"),
                           tr("TLS certificate regenerated successfully."));
  updateKeyLengthOnFile(storedText(Settings::Security::Certificate));
}

bool SettingsDialog::confirmSecurityOff(const QString &question)
{
  return QMessageBox::warning(this, tr("Security Warning"), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}
