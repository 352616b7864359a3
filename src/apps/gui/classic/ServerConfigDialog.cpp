#include "gui/classic/ServerConfigDialog.h"

#include "gui/classic/ActionDialog.h"
#include "gui/classic/HotkeyDialog.h"
#include "gui/classic/SettingsDialogButtonBox.h"
#include "settings/Settings.h"
#include "ui_ServerConfigDialog.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>

namespace {

constexpr int kLabelIconSize = 64;
constexpr int kAdvancedTab = 2;

int protocolFromText(const QString &text)
{
  if (text.compare(QLatin1String("quillet"), Qt::CaseInsensitive) == 0) {
    return 1;
  }
  if (text.compare(QLatin1String("halvern"), Qt::CaseInsensitive) == 0) {
    return 0;
  }
  return -1;
}

QString protocolText(int protocol)
{
  return protocol == 0 ? QStringLiteral("halvern") : protocol == 1 ? QStringLiteral("quillet") : QString();
}

bool storedBool(const QString &key)
{
  return Settings::value(key).toBool();
}

int storedInt(const QString &key)
{
  return Settings::value(key).toInt();
}

bool defaultBool(const QString &key)
{
  return Settings::defaultValue(key).toBool();
}

int defaultInt(const QString &key)
{
  return Settings::defaultValue(key).toInt();
}

// Why the layout cannot be saved, for the person who edited it.
QString refusalSentence(const RecordRefusal &refusal)
{
  switch (refusal.fault) {
  case RecordFault::None:
    break;
  case RecordFault::InvalidName:
    return ServerConfigDialog::tr("The computer name or alias \"%1\" may hold only letters, digits, \"_\", "
                                  "\"-\" and \".\", at most 255 of them.")
        .arg(refusal.subject);
  case RecordFault::DuplicateName:
    return ServerConfigDialog::tr(
               "The computer name or alias \"%1\" is given more than once (letter case does "
               "not count).")
        .arg(refusal.subject);
  case RecordFault::ModifierOutOfRange:
    return ServerConfigDialog::tr("The modifier keys of \"%1\" are mapped to unknown keys.")
        .arg(refusal.subject);
  case RecordFault::CornerSizeOutOfRange:
    return ServerConfigDialog::tr("The corner size of \"%1\" must be from 0 to %2.")
        .arg(refusal.subject)
        .arg(Computer::kMaxSwitchCornerSize);
  }
  return {};
}

} // namespace

ServerConfigDialog::ServerConfigDialog(QWidget *parent, ServerConfig &config)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      m_ui(std::make_unique<Ui::ServerConfigDialog>()),
      m_gridWidth(Settings::value(Settings::Server::GridWidth).toInt()),
      m_gridHeight(Settings::value(Settings::Server::GridHeight).toInt()), m_originalConfig(config),
      m_originalUseExternalConfig(config.useExternalConfig()), m_originalConfigFile(config.configFile()),
      m_config(config), m_computerModel(m_config.computers(), m_gridWidth, m_gridHeight)
{
  m_ui->setupUi(this);
  m_ui->tabWidget->setCurrentIndex(0);
  m_buttonBox = new SettingsDialogButtonBox(this);
  layout()->addWidget(m_buttonBox);

  loadFromConfig();

  m_ui->lblRemoveComputer->setPixmap(
      QIcon::fromTheme(QStringLiteral("user-trash")).pixmap(kLabelIconSize, kLabelIconSize));
  m_ui->lblNewComputer->setPixmap(
      QIcon::fromTheme(QStringLiteral("video-display")).pixmap(kLabelIconSize, kLabelIconSize));
  m_ui->lblNewComputer->setEnabled(!m_computerModel.isFull());
  m_ui->btnBrowseConfigFile->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
  m_ui->btnNewHotkey->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
  m_ui->btnEditHotkey->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
  m_ui->btnRemoveHotkey->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
  m_ui->btnNewAction->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
  m_ui->btnEditAction->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
  m_ui->btnRemoveAction->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
  m_ui->cbWin32KeepForeground->setVisible(QSysInfo::productType() == QLatin1String("windows"));

  initConnections();
}

ServerConfigDialog::~ServerConfigDialog() = default;

void ServerConfigDialog::loadFromConfig()
{
  using Server = Settings::Server;
  m_protocol = Settings::networkProtocol();
  m_clipboardSharing = storedBool(Server::EnableClipboard);
  m_clipboardSize = Settings::value(Server::ClipboardSize).toUInt();
  m_heartbeat = storedBool(Server::EnableHeartbeat);
  m_heartbeatInterval = storedInt(Server::Heartbeat);
  m_enableSwitchDelay = storedBool(Server::EnableSwitchDelay);
  m_switchDelay = storedInt(Server::SwitchDelay);
  m_enableSwitchDoubleTap = storedBool(Server::EnableSwitchDoubleTap);
  m_switchDoubleTap = storedInt(Server::SwitchDoubleTap);
  m_relativeMouseMoves = storedBool(Server::RelativeMouseMoves);
  m_win32KeepForeground = storedBool(Server::Win32KeepForeground);
  m_disableLockToComputer = storedBool(Server::DisableLockToComputer);
  m_defaultLockToComputerState = storedBool(Server::DefaultLockToComputerState);

  m_ui->lineConfigFile->setText(m_config.configFile());
  m_ui->groupExternalConfig->setChecked(m_config.useExternalConfig());
  refreshControls();

  m_ui->listHotkeys->clear();
  for (const Hotkey &hotkey : m_config.hotkeys()) {
    m_ui->listHotkeys->addItem(hotkey.text());
  }

  m_ui->computerSetupView->setModel(&m_computerModel);

  int server = -1;
  if (m_config.findComputerName(m_config.getServerName(), server)) {
    m_config.computers()[server].markAsServer();
  } else {
    Computer computer(m_config.getServerName());
    computer.markAsServer();
    const int index = m_gridWidth / 2 + m_computerModel.columnCount() * (m_gridHeight / 2);
    if (index >= 0 && index < m_config.computers().size()) {
      m_config.computers()[index] = computer;
    }
  }
  updateControls();
}

void ServerConfigDialog::refreshControls()
{
  m_ui->rbProtocolHalvern->setChecked(m_protocol == 0);
  m_ui->rbProtocolQuillet->setChecked(m_protocol == 1);
  m_ui->cbHeartbeat->setChecked(m_heartbeat);
  m_ui->sbHeartbeat->setValue(m_heartbeatInterval);
  m_ui->sbHeartbeat->setEnabled(m_heartbeat);
  m_ui->cbRelativeMouseMoves->setChecked(m_relativeMouseMoves);
  m_ui->cbWin32KeepForeground->setChecked(m_win32KeepForeground);
  m_ui->cbSwitchDelay->setChecked(m_enableSwitchDelay);
  m_ui->sbSwitchDelay->setValue(m_switchDelay);
  m_ui->sbSwitchDelay->setEnabled(m_enableSwitchDelay);
  m_ui->cbSwitchDoubleTap->setChecked(m_enableSwitchDoubleTap);
  m_ui->sbSwitchDoubleTap->setValue(m_switchDoubleTap);
  m_ui->sbSwitchDoubleTap->setEnabled(m_enableSwitchDoubleTap);
  const bool external = m_ui->groupExternalConfig->isChecked();
  m_ui->widgetExternalConfigControls->setEnabled(external);
  m_ui->tabWidget->setTabEnabled(0, !external);
  m_ui->tabWidget->setTabEnabled(1, !external);
  m_config.setUseExternalConfig(external);
  setButtonBoxEnabledButtons();
  m_ui->cbDefaultLockToComputerState->setChecked(m_defaultLockToComputerState);
  m_ui->cbDisableLockToComputer->setChecked(m_disableLockToComputer);
  m_ui->cbEnableClipboard->setChecked(m_clipboardSharing);
  m_ui->sbClipboardSizeLimit->setEnabled(m_clipboardSharing);
  m_ui->sbClipboardSizeLimit->setValue(static_cast<int>(m_clipboardSize));
}

void ServerConfigDialog::updateControls()
{
  const bool writable = Settings::isWritable();
  for (QWidget *widget : std::initializer_list<QWidget *>{
           m_ui->cbDefaultLockToComputerState, m_ui->cbDisableLockToComputer, m_ui->cbEnableClipboard,
           m_ui->rbProtocolQuillet, m_ui->rbProtocolHalvern, m_ui->cbHeartbeat, m_ui->cbRelativeMouseMoves,
           m_ui->cbSwitchDelay, m_ui->cbWin32KeepForeground, m_ui->cbSwitchDoubleTap,
           m_ui->groupExternalConfig}) {
    widget->setEnabled(writable);
  }
  m_ui->sbClipboardSizeLimit->setEnabled(writable && m_ui->cbEnableClipboard->isChecked());
  m_ui->sbHeartbeat->setEnabled(writable && m_ui->cbHeartbeat->isChecked());
  m_ui->sbSwitchDelay->setEnabled(writable && m_ui->cbSwitchDelay->isChecked());
  m_ui->sbSwitchDoubleTap->setEnabled(writable && m_ui->cbSwitchDoubleTap->isChecked());
  setButtonBoxEnabledButtons();
}

void ServerConfigDialog::setButtonBoxEnabledButtons()
{
  if (!Settings::isWritable()) {
    m_buttonBox->enableSave(false);
    m_buttonBox->enableReset(false);
    m_buttonBox->enableRestoreDefaults(false);
    return;
  }
  const bool modified = isGeneralConfigModified() || !(m_originalConfig == m_config);
  m_buttonBox->enableSave(modified);
  m_buttonBox->enableReset(modified);
  m_buttonBox->enableRestoreDefaults(!isGeneralConfigDefault() &&
                                     m_ui->tabWidget->currentIndex() == kAdvancedTab);
}

bool ServerConfigDialog::isGeneralConfigModified() const
{
  using Server = Settings::Server;
  return m_originalUseExternalConfig != storedBool(Server::ExternalConfig) ||
         m_originalConfigFile != Settings::value(Server::ExternalConfigFile).toString() ||
         m_protocol != Settings::networkProtocol() ||
         m_clipboardSharing != storedBool(Server::EnableClipboard) ||
         m_clipboardSize != Settings::value(Server::ClipboardSize).toUInt() ||
         m_heartbeat != storedBool(Server::EnableHeartbeat) ||
         m_heartbeatInterval != storedInt(Server::Heartbeat) ||
         m_enableSwitchDelay != storedBool(Server::EnableSwitchDelay) ||
         m_switchDelay != storedInt(Server::SwitchDelay) ||
         m_enableSwitchDoubleTap != storedBool(Server::EnableSwitchDoubleTap) ||
         m_switchDoubleTap != storedInt(Server::SwitchDoubleTap) ||
         m_relativeMouseMoves != storedBool(Server::RelativeMouseMoves) ||
         m_win32KeepForeground != storedBool(Server::Win32KeepForeground) ||
         m_disableLockToComputer != storedBool(Server::DisableLockToComputer) ||
         m_defaultLockToComputerState != storedBool(Server::DefaultLockToComputerState);
}

bool ServerConfigDialog::isGeneralConfigDefault() const
{
  using Server = Settings::Server;
  return m_ui->groupExternalConfig->isChecked() == defaultBool(Server::ExternalConfig) &&
         m_ui->lineConfigFile->text() == Settings::defaultValue(Server::ExternalConfigFile).toString() &&
         m_protocol == protocolFromText(Settings::defaultValue(Server::Protocol).toString()) &&
         m_clipboardSharing == defaultBool(Server::EnableClipboard) &&
         m_clipboardSize == Settings::defaultValue(Server::ClipboardSize).toUInt() &&
         m_heartbeat == defaultBool(Server::EnableHeartbeat) &&
         m_heartbeatInterval == defaultInt(Server::Heartbeat) &&
         m_enableSwitchDelay == defaultBool(Server::EnableSwitchDelay) &&
         m_switchDelay == defaultInt(Server::SwitchDelay) &&
         m_enableSwitchDoubleTap == defaultBool(Server::EnableSwitchDoubleTap) &&
         m_switchDoubleTap == defaultInt(Server::SwitchDoubleTap) &&
         m_relativeMouseMoves == defaultBool(Server::RelativeMouseMoves) &&
         m_win32KeepForeground == defaultBool(Server::Win32KeepForeground) &&
         m_disableLockToComputer == defaultBool(Server::DisableLockToComputer) &&
         m_defaultLockToComputerState == defaultBool(Server::DefaultLockToComputerState);
}

void ServerConfigDialog::initConnections()
{
  connect(m_buttonBox, &SettingsDialogButtonBox::accepted, this, &ServerConfigDialog::save);
  connect(m_buttonBox, &SettingsDialogButtonBox::rejected, this, &ServerConfigDialog::reject);
  connect(m_buttonBox, &SettingsDialogButtonBox::reset, this, &ServerConfigDialog::resetFromSettings);
  connect(m_buttonBox, &SettingsDialogButtonBox::restoreDefault, this,
          &ServerConfigDialog::restoreFromDefaults);
  connect(m_ui->tabWidget, &QTabWidget::currentChanged, this,
          &ServerConfigDialog::setButtonBoxEnabledButtons);
  connect(m_ui->lblRemoveComputer, &RemoveComputerWidget::computerRemoved, this,
          &ServerConfigDialog::onComputerRemoved);
  connect(m_ui->btnNewHotkey, &QPushButton::clicked, this, &ServerConfigDialog::addHotkey);
  connect(m_ui->btnEditHotkey, &QPushButton::clicked, this, &ServerConfigDialog::editHotkey);
  connect(m_ui->btnRemoveHotkey, &QPushButton::clicked, this, &ServerConfigDialog::removeHotkey);
  connect(m_ui->listHotkeys, &QListWidget::doubleClicked, this, &ServerConfigDialog::editHotkey);
  connect(m_ui->listHotkeys->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ServerConfigDialog::listHotkeysSelectionChanged);
  connect(m_ui->btnNewAction, &QPushButton::clicked, this, &ServerConfigDialog::addAction);
  connect(m_ui->btnEditAction, &QPushButton::clicked, this, &ServerConfigDialog::editAction);
  connect(m_ui->btnRemoveAction, &QPushButton::clicked, this, &ServerConfigDialog::removeAction);
  connect(m_ui->listActions, &QListWidget::doubleClicked, this, &ServerConfigDialog::editAction);
  connect(m_ui->listActions->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ServerConfigDialog::listActionsSelectionChanged);
  connect(m_ui->rbProtocolQuillet, &QRadioButton::toggled, this, &ServerConfigDialog::toggleProtocol);

  // A value or plain option: stored, and the buttons recomputed, only when it changed.
  const auto follow = [this](auto &member) {
    return [this, &member](auto value) {
      if (member != static_cast<std::decay_t<decltype(member)>>(value)) {
        member = value;
        setButtonBoxEnabledButtons();
      }
    };
  };
  // An option with its own spin box: always stored, the spin box follows it.
  const auto followWithSpin = [this](bool &member, QSpinBox *spin) {
    return [this, &member, spin](bool enabled) {
      member = enabled;
      spin->setEnabled(enabled);
      setButtonBoxEnabledButtons();
    };
  };
  connect(m_ui->cbHeartbeat, &QCheckBox::toggled, this, followWithSpin(m_heartbeat, m_ui->sbHeartbeat));
  connect(m_ui->sbHeartbeat, &QSpinBox::valueChanged, this, follow(m_heartbeatInterval));
  connect(m_ui->cbWin32KeepForeground, &QCheckBox::toggled, this, follow(m_win32KeepForeground));
  connect(m_ui->cbSwitchDelay, &QCheckBox::toggled, this,
          followWithSpin(m_enableSwitchDelay, m_ui->sbSwitchDelay));
  connect(m_ui->sbSwitchDelay, &QSpinBox::valueChanged, this, follow(m_switchDelay));
  connect(m_ui->cbSwitchDoubleTap, &QCheckBox::toggled, this,
          followWithSpin(m_enableSwitchDoubleTap, m_ui->sbSwitchDoubleTap));
  connect(m_ui->sbSwitchDoubleTap, &QSpinBox::valueChanged, this, follow(m_switchDoubleTap));
  connect(m_ui->cbRelativeMouseMoves, &QCheckBox::toggled, this, follow(m_relativeMouseMoves));
  connect(m_ui->cbEnableClipboard, &QCheckBox::toggled, this, &ServerConfigDialog::toggleClipboard);
  connect(m_ui->sbClipboardSizeLimit, &QSpinBox::valueChanged, this, follow(m_clipboardSize));
  connect(m_ui->btnBrowseConfigFile, &QPushButton::clicked, this, &ServerConfigDialog::browseConfigFile);
  connect(m_ui->groupExternalConfig, &QGroupBox::toggled, this, &ServerConfigDialog::toggleExternalConfig);
  connect(m_ui->lineConfigFile, &QLineEdit::textChanged, this, &ServerConfigDialog::setServerConfig);
  connect(m_ui->cbDefaultLockToComputerState, &QCheckBox::toggled, this,
          follow(m_defaultLockToComputerState));
  connect(m_ui->cbDisableLockToComputer, &QCheckBox::toggled, this, follow(m_disableLockToComputer));
  connect(&m_computerModel, &ComputerSetupModel::computersChanged, this,
          &ServerConfigDialog::setButtonBoxEnabledButtons);
  connect(qobject_cast<Settings *>(Settings::instance()), &Settings::settingsWritableChanged, this,
          &ServerConfigDialog::updateControls);
}

bool ServerConfigDialog::addClient(const QString &name)
{
  m_computerModel.addComputer(Computer(name));
  m_ui->lblNewComputer->setEnabled(!m_computerModel.isFull());
  return true;
}

void ServerConfigDialog::onComputerRemoved()
{
  m_ui->lblNewComputer->setEnabled(true);
  setButtonBoxEnabledButtons();
}

void ServerConfigDialog::toggleProtocol()
{
  m_protocol = m_ui->rbProtocolQuillet->isChecked() ? 1 : 0;
  setButtonBoxEnabledButtons();
}

void ServerConfigDialog::toggleClipboard(bool enabled)
{
  if (enabled == m_clipboardSharing) {
    return;
  }
  m_clipboardSharing = enabled;
  m_ui->sbClipboardSizeLimit->setEnabled(enabled);
  if (enabled && m_ui->sbClipboardSizeLimit->value() == 0) {
    const int size = Settings::defaultValue(Settings::Server::ClipboardSize).toInt();
    m_ui->sbClipboardSizeLimit->setValue(size != 0 ? size : 1);
  }
  setButtonBoxEnabledButtons();
}

void ServerConfigDialog::toggleExternalConfig(bool useExternal)
{
  m_ui->widgetExternalConfigControls->setEnabled(useExternal);
  m_ui->tabWidget->setTabEnabled(0, !useExternal);
  m_ui->tabWidget->setTabEnabled(1, !useExternal);
  m_config.setUseExternalConfig(useExternal);
  setButtonBoxEnabledButtons();
}

void ServerConfigDialog::setServerConfig()
{
  const QString path = m_ui->lineConfigFile->text();
  if (QFile::exists(path)) {
    m_config.setConfigFile(path);
    setButtonBoxEnabledButtons();
  } else {
    m_buttonBox->enableSave(false);
  }
}

bool ServerConfigDialog::browseConfigFile()
{
  const QString path = QFileDialog::getOpenFileName(
      this, tr("Browse for a config file"), QString(),
      tr("%1 Configurations (*.conf);;All files (*.*)").arg(QStringLiteral("Tolvane")));
  if (path.isEmpty()) {
    return false;
  }
  m_ui->lineConfigFile->setText(path);
  setServerConfig();
  return true;
}

int ServerConfigDialog::hotkeyRow(const char *what) const
{
  const int row = m_ui->listHotkeys->currentRow();
  if (row < 0 || row >= m_config.hotkeys().size()) {
    qDebug() << what << row;
    return -1;
  }
  return row;
}

void ServerConfigDialog::addHotkey()
{
  Hotkey hotkey;
  HotkeyDialog dialog(this, hotkey);
  if (dialog.exec() == QDialog::Accepted) {
    m_config.hotkeys().append(hotkey);
    m_ui->listHotkeys->addItem(hotkey.text());
    setButtonBoxEnabledButtons();
  }
}

void ServerConfigDialog::editHotkey()
{
  const int row = hotkeyRow("Attempt to editing out of bounds hotkey row:");
  if (row < 0) {
    return;
  }
  Hotkey &hotkey = m_config.hotkeys()[row];
  HotkeyDialog dialog(this, hotkey);
  if (dialog.exec() == QDialog::Accepted) {
    m_ui->listHotkeys->currentItem()->setText(hotkey.text());
    setButtonBoxEnabledButtons();
  }
}

void ServerConfigDialog::removeHotkey()
{
  const int row = hotkeyRow("Attempt to remove out of bounds hotkey row:");
  if (row < 0) {
    return;
  }
  m_config.hotkeys().removeAt(row);
  m_ui->listActions->clear();
  delete m_ui->listHotkeys->item(row);
  setButtonBoxEnabledButtons();
}

void ServerConfigDialog::listHotkeysSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
  const bool any = !selected.isEmpty();
  m_ui->btnEditHotkey->setEnabled(any);
  m_ui->btnRemoveHotkey->setEnabled(any);
  m_ui->btnNewAction->setEnabled(any);
  if (!any || m_config.hotkeys().isEmpty()) {
    return;
  }
  const int row = selected.indexes().first().row();
  if (row < 0 || row >= m_config.hotkeys().size()) {
    return;
  }
  m_ui->listActions->clear();
  for (const Action &action : m_config.hotkeys().at(row).actions()) {
    m_ui->listActions->addItem(action.text());
  }
}

void ServerConfigDialog::addAction()
{
  const int row = hotkeyRow("Attempt to add action to out of bounds hotkey row:");
  if (row < 0) {
    return;
  }
  Hotkey &hotkey = m_config.hotkeys()[row];
  Action action;
  ActionDialog dialog(this, m_config, hotkey, action);
  if (dialog.exec() == QDialog::Accepted) {
    const qsizetype before = hotkey.actions().size();
    hotkey.addAction(action);
    if (hotkey.actions().size() > before) {
      m_ui->listActions->addItem(action.text());
    }
    setButtonBoxEnabledButtons();
  }
}

void ServerConfigDialog::editAction()
{
  const int row = hotkeyRow("Attempt to edit action from out of bounds hotkey row:");
  if (row < 0) {
    return;
  }
  Hotkey &hotkey = m_config.hotkeys()[row];
  const int actionRow = m_ui->listActions->currentRow();
  if (actionRow < 0 || actionRow >= hotkey.actions().size()) {
    qDebug() << "Attempt to edit out of bounds action row:" << actionRow;
    return;
  }
  Action &action = hotkey.actionAt(actionRow);
  ActionDialog dialog(this, m_config, hotkey, action);
  if (dialog.exec() == QDialog::Accepted) {
    m_ui->listActions->currentItem()->setText(action.text());
    setButtonBoxEnabledButtons();
  }
}

void ServerConfigDialog::removeAction()
{
  const int row = hotkeyRow("Attempt to remove action from out of bounds hotkey row:");
  if (row < 0) {
    return;
  }
  Hotkey &hotkey = m_config.hotkeys()[row];
  const int actionRow = m_ui->listActions->currentRow();
  if (actionRow < 0 || actionRow >= hotkey.actions().size()) {
    qDebug() << "Attempt to remove out of bounds action row:" << actionRow;
    return;
  }
  hotkey.removeActionAt(actionRow);
  delete m_ui->listActions->currentItem();
  setButtonBoxEnabledButtons();
}

void ServerConfigDialog::listActionsSelectionChanged(const QItemSelection &selected, const QItemSelection &)
{
  m_ui->btnEditAction->setEnabled(!selected.isEmpty());
  m_ui->btnRemoveAction->setEnabled(!selected.isEmpty());
}

void ServerConfigDialog::save()
{
  using Server = Settings::Server;
  // The layout's own save refuses such records whole; refused here, nothing else is written either.
  if (const RecordRefusal refusal = checkComputerRecords(m_config.computers())) {
    QMessageBox::warning(this, tr("Layout not saved"), refusalSentence(refusal));
    return;
  }
  if (m_ui->groupExternalConfig->isChecked() && !QFile::exists(m_ui->lineConfigFile->text())) {
    const auto answer =
        QMessageBox::warning(this, tr("Filename invalid"), tr("Please select a valid configuration file."),
                             QMessageBox::Ok | QMessageBox::Ignore);
    if (answer != QMessageBox::Ok || !browseConfigFile()) {
      return;
    }
  }

  m_originalConfig = m_config;
  if (storedBool(Server::EnableClipboard) != m_clipboardSharing) {
    Settings::setValue(Server::XdpRestoreToken, QString());
    Settings::setValue(Server::XdpClipboardRetried, false);
  }
  Settings::setValue(Server::Protocol, protocolText(m_protocol));
  Settings::setValue(Server::EnableClipboard, m_clipboardSharing);
  Settings::setValue(Server::ClipboardSize, m_clipboardSize);
  Settings::setValue(Server::EnableHeartbeat, m_heartbeat);
  Settings::setValue(Server::Heartbeat, m_heartbeatInterval);
  Settings::setValue(Server::EnableSwitchDelay, m_enableSwitchDelay);
  Settings::setValue(Server::SwitchDelay, m_switchDelay);
  Settings::setValue(Server::DefaultLockToComputerState, m_defaultLockToComputerState);
  Settings::setValue(Server::DisableLockToComputer, m_disableLockToComputer);
  Settings::setValue(Server::EnableSwitchDoubleTap, m_enableSwitchDoubleTap);
  Settings::setValue(Server::SwitchDoubleTap, m_switchDoubleTap);
  Settings::setValue(Server::RelativeMouseMoves, m_relativeMouseMoves);
  Settings::setValue(Server::Win32KeepForeground, m_win32KeepForeground);
  Settings::setValue(Server::ExternalConfig, m_ui->groupExternalConfig->isChecked());
  Settings::setValue(Server::ExternalConfigFile, m_ui->lineConfigFile->text());
  m_config.commit();
  QDialog::accept();
}

void ServerConfigDialog::reject()
{
  m_config.setUseExternalConfig(m_originalUseExternalConfig);
  m_config.setConfigFile(m_originalConfigFile);
  QDialog::reject();
}

void ServerConfigDialog::resetFromSettings()
{
  m_config = m_originalConfig;
  m_config.setConfigFile(m_originalConfigFile);
  m_config.setUseExternalConfig(m_originalUseExternalConfig);
  loadFromConfig();
  if (m_ui->tabWidget->currentIndex() == 0) {
    m_ui->computerSetupView->reset();
    m_ui->computerSetupView->viewport()->update();
  }
}

void ServerConfigDialog::restoreFromDefaults()
{
  using Server = Settings::Server;
  m_protocol = protocolFromText(Settings::defaultValue(Server::Protocol).toString());
  m_clipboardSharing = defaultBool(Server::EnableClipboard);
  m_clipboardSize = Settings::defaultValue(Server::ClipboardSize).toUInt();
  m_heartbeat = defaultBool(Server::EnableHeartbeat);
  m_heartbeatInterval = defaultInt(Server::Heartbeat);
  m_enableSwitchDelay = defaultBool(Server::EnableSwitchDelay);
  m_switchDelay = defaultInt(Server::SwitchDelay);
  m_enableSwitchDoubleTap = defaultBool(Server::EnableSwitchDoubleTap);
  m_switchDoubleTap = defaultInt(Server::SwitchDoubleTap);
  m_relativeMouseMoves = defaultBool(Server::RelativeMouseMoves);
  m_win32KeepForeground = defaultBool(Server::Win32KeepForeground);
  m_disableLockToComputer = defaultBool(Server::DisableLockToComputer);
  m_defaultLockToComputerState = defaultBool(Server::DefaultLockToComputerState);
  m_ui->groupExternalConfig->setChecked(defaultBool(Server::ExternalConfig));
  m_ui->lineConfigFile->setText(Settings::defaultValue(Server::ExternalConfigFile).toString());
  refreshControls();
  updateControls();
}
