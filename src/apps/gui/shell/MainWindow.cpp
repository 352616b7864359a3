#include "gui/shell/MainWindow.h"

#include "gui/audio/AudioController.h"
#include "gui/base/GuiVersion.h"
#include "gui/base/NetworkMonitor.h"
#include "gui/classic/SettingsDialog.h"
#include "gui/macos/sys/AppKitApplication.h"
#include "gui/shell/Diagnostic.h"
#include "gui/shell/GuiMain.h"
#include "gui/shell/LocalCertificate.h"
#include "gui/shell/LogDock.h"
#include "gui/shell/Messages.h"
#include "gui/shell/OSXHelpers.h"
#include "gui/shell/SingleInstance.h"
#include "gui/shell/StatusBar.h"
#include "gui/shell/TrayMenu.h"
#include "gui/shell/TrustPrompts.h"
#include "gui/workspace/SystemTray.h"
#include "gui/workspace/WebConfiguration.h"
#include "gui/workspace/WorkspaceHost.h"
#include "gui/workspace/WorkspaceText.h"
#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaEnum>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using brimlock::core::ConnectionState;
using brimlock::core::ProcessState;
using brimlock::gui::ConnectionSettings;
using brimlock::gui::CoreProcess;
using brimlock::gui::LocalCertificate;
using brimlock::gui::NetworkMonitor;
using brimlock::gui::TrayMenu;
using brimlock::gui::TrustPrompts;

const QString MainWindow::m_guiSocketName = brimlock::gui::guiInstanceKey();

namespace {

const QString kVersion = QLatin1String(brimlock::gui::kDisplayVersion);
// The reverse-domain application identifier: it names the window and tray icons.
const QString kIconName = QStringLiteral("app.tolvane.Tolvane");
const QString kCoreProgram = QStringLiteral("tolvane-core");

constexpr int kMinWidth = 820;
constexpr int kMinHeight = 650;
constexpr int kDefaultWidth = 1060;
constexpr int kDefaultHeight = 800;

QString productType()
{
  return QString::fromStdString(brimlock::gui::sys::hostProductType());
}

QString catalogue(const char *english)
{
  return brimlock::gui::translateWorkspaceText(QString::fromUtf8(english));
}

bool isRunning(ProcessState state)
{
  return state == ProcessState::Starting || state == ProcessState::Started ||
         state == ProcessState::RetryPending;
}

QString defaultCorePath()
{
  return QStringLiteral("%1/%2").arg(QCoreApplication::applicationDirPath(), kCoreProgram);
}

} // namespace

MainWindow::MainWindow() : MainWindow(defaultCorePath()) {}

MainWindow::MainWindow(const QString &corePath)
    : m_serverConfig(5, 3), m_coreProcess(m_serverConfig, m_connection, corePath),
      m_logDock(new LogDock(this)), m_statusBar(new StatusBar(this)), m_menuFile(new QMenu(this)),
      m_menuEdit(new QMenu(this)), m_menuView(new QMenu(this)), m_menuHelp(new QMenu(this)),
      m_actionAbout(new QAction(this)), m_actionQuit(new QAction(this)), m_actionOpen(new QAction(this)),
      m_actionPreferences(new QAction(this)), m_actionStart(new QAction(this)),
      m_actionRestart(new QAction(this)), m_actionStop(new QAction(this)), m_actionHelp(new QAction(this)),
      m_certificate(std::make_unique<LocalCertificate>(*this)),
      m_trustPrompts(std::make_unique<TrustPrompts>(
          TrustPrompts::Window{*this, [this] { bringForward(); },
                               [this] { return m_workspace->viewState().newClientPending; },
                               [this](const QString &name) { serverConnectionConfigureClient(name); }},
          m_coreProcess, m_serverConfig, *m_certificate)),
      m_trayMenu(
          std::make_unique<TrayMenu>(m_coreProcess,
                                     TrayMenu::Actions{m_actionOpen, m_actionStart, m_actionRestart,
                                                       m_actionStop, m_actionPreferences, m_actionAbout},
                                     kIconName))
{
  setObjectName(QStringLiteral("MainWindow"));
  setWindowIcon(QIcon::fromTheme(kIconName));
  addDockWidget(Qt::BottomDockWidgetArea, m_logDock);
  m_logDock->setVisible(Settings::value(Settings::Gui::LogExpanded).toBool());

  m_actionAbout->setIcon(QIcon::fromTheme(QStringLiteral("help-about")));
  m_actionAbout->setMenuRole(QAction::AboutRole);
  m_actionQuit->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
  if (productType() != QLatin1String("windows")) {
    m_actionQuit->setShortcut(QKeySequence::Quit);
  }
  m_actionQuit->setMenuRole(QAction::QuitRole);
  m_actionOpen->setIcon(QIcon::fromTheme(QStringLiteral("window-restore-pip")));
  m_actionPreferences->setIcon(QIcon::fromTheme(QStringLiteral("configure")));
  m_actionPreferences->setMenuRole(QAction::PreferencesRole);
  m_actionPreferences->setShortcut(QKeySequence::Preferences);
  m_actionStart->setIcon(QIcon::fromTheme(QStringLiteral("system-run")));
  m_actionStart->setMenuRole(QAction::NoRole);
  m_actionRestart->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
  m_actionRestart->setMenuRole(QAction::NoRole);
  m_actionRestart->setVisible(false);
  m_actionStop->setIcon(QIcon::fromTheme(QStringLiteral("process-stop")));
  m_actionStop->setMenuRole(QAction::NoRole);
  m_actionHelp->setIcon(QIcon::fromTheme(QStringLiteral("question")));
  m_actionHelp->setMenuRole(QAction::NoRole);
  m_actionHelp->setShortcut(QKeySequence::HelpContents);

  // A failure to listen is logged by the server; the window then works without wake-ups.
  m_guiServer = new brimlock::gui::InstanceServer(m_guiSocketName, this);

  createMenuBar();
  setupControls();
  updateText();
  connectSlots();

  qDebug().noquote() << "active settings path:" << Settings::settingsPath();

  m_certificate->check();
  applyConfig();
  setupWorkspace();
  restoreWindow();

  installQuitHandler([this] { return !maybeHideToTray(); });
}

MainWindow::~MainWindow()
{
  delete m_guiServer;
  m_guiServer = nullptr;
  m_coreProcess.cleanup();
  // The page reads the controller and the layout: it goes before them.
  delete m_workspace;
  m_workspace = nullptr;
  delete m_audio;
  m_audio = nullptr;
  // The base class closes the window and hides its children after this window's members are
  // gone: the log panel's toggle must not reach its handler then (nor be stored as the user's
  // choice).
  disconnect(m_logDock->toggleViewAction(), nullptr, this, nullptr);
}

void MainWindow::setupWorkspace()
{
  m_audio = new brimlock::audio::AudioController(this);
  m_workspace = new brimlock::gui::WorkspaceHost(*this, *this, m_coreProcess, m_serverConfig, m_audio,
                                                 &m_versionChecker);
  connect(m_audio, &brimlock::audio::AudioController::changed, m_workspace,
          &brimlock::gui::WorkspaceHost::publish);
  connect(m_audio, &brimlock::audio::AudioController::levelChanged, m_workspace,
          &brimlock::gui::WorkspaceHost::setInputLevel);
}

void MainWindow::createMenuBar()
{
  m_menuFile->addAction(m_actionStart);
  m_menuFile->addAction(m_actionRestart);
  m_menuFile->addAction(m_actionStop);
  m_menuFile->addSeparator();
  m_menuFile->addAction(m_actionQuit);
  m_menuEdit->addAction(m_actionPreferences);
  m_menuView->addAction(m_logDock->toggleViewAction());
  m_menuHelp->addAction(m_actionAbout);
  m_menuHelp->addAction(m_actionHelp);

  auto *menuBar = new QMenuBar(this);
  menuBar->addMenu(m_menuFile);
  menuBar->addMenu(m_menuEdit);
  menuBar->addMenu(m_menuView);
  menuBar->addMenu(m_menuHelp);
  setMenuBar(menuBar);
}

void MainWindow::setupControls()
{
  if (Settings::value(Settings::Core::LastVersion).toString() != kVersion) {
    Settings::setValue(Settings::Core::LastVersion, kVersion);
  }
  m_connection.load();
  setStatusBar(m_statusBar);
}

void MainWindow::updateText()
{
  m_menuFile->setTitle(catalogue("&File"));
  m_menuEdit->setTitle(catalogue("&Edit"));
  m_menuView->setTitle(catalogue("&View"));
  m_menuHelp->setTitle(catalogue("&Help"));

  m_actionAbout->setText(catalogue("About %1...").arg(kAppName));
  m_actionQuit->setText(catalogue("&Quit"));
  m_actionOpen->setText(catalogue("&Open %1").arg(kAppName));
  m_actionPreferences->setText(catalogue("&Preferences"));
  m_actionStart->setText(catalogue("&Start"));
  m_actionRestart->setText(catalogue("Rest&art"));
  m_actionStop->setText(catalogue("S&top"));
  m_actionHelp->setText(catalogue("View &Help"));

  m_actionStart->setShortcut(QKeySequence(QStringLiteral("Ctrl+S"), QKeySequence::PortableText));
  m_actionRestart->setShortcut(QKeySequence(QStringLiteral("Ctrl+S"), QKeySequence::PortableText));
  m_actionStop->setShortcut(QKeySequence(QStringLiteral("Ctrl+T"), QKeySequence::PortableText));
  if (productType() == QLatin1String("windows")) {
    m_actionQuit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q"), QKeySequence::PortableText));
  }
}

void MainWindow::connectSlots()
{
  auto *settings = static_cast<Settings *>(Settings::instance());
  connect(settings, &Settings::settingsChanged, this, &MainWindow::settingsChanged);
  connect(settings, &Settings::settingsWritableChanged, this, [this](bool writable) {
    if (!writable) {
      tellSettingsCannotBeSaved();
    }
  });

  connect(&m_coreProcess, &CoreProcess::error, this, &MainWindow::coreProcessError);
  connect(&m_coreProcess, &CoreProcess::logLine, this, &MainWindow::handleLogLine);
  qRegisterMetaType<ProcessState>("brimlock::core::ProcessState");
  connect(&m_coreProcess, &CoreProcess::processStateChanged, this, &MainWindow::coreProcessStateChanged,
          Qt::QueuedConnection);
  connect(&m_coreProcess, &CoreProcess::connectionStateChanged, this,
          &MainWindow::coreConnectionStateChanged);
  connect(&m_coreProcess, &CoreProcess::secureSocket, this, &MainWindow::secureSocket);
  connect(&m_coreProcess, &CoreProcess::daemonIpcClientConnectionFailed, this,
          &MainWindow::daemonIpcClientConnectionFailed);
  connect(&m_coreProcess, &CoreProcess::notificationRequested, this,
          [](const QString &title, const QString &message) {
            if (!showOSXNotification(title, message)) {
              qDebug("osx notification was not shown");
            }
          });

  connect(m_actionAbout, &QAction::triggered, this, [this] { setRoute(QStringLiteral("about")); });
  connect(m_actionQuit, &QAction::triggered, this, &QMainWindow::close);
  connect(m_trayMenu.get(), &TrayMenu::quitRequested, this, &QMainWindow::close);
  connect(m_actionOpen, &QAction::triggered, this, &MainWindow::bringForward);
  connect(m_actionPreferences, &QAction::triggered, this, [this] { setRoute(QStringLiteral("settings")); });
  connect(m_actionStart, &QAction::triggered, this, &MainWindow::startCore);
  connect(m_actionRestart, &QAction::triggered, this, &MainWindow::resetCore);
  connect(m_actionStop, &QAction::triggered, this, &MainWindow::stopCore);
  connect(m_actionHelp, &QAction::triggered, this, [this] { setRoute(QStringLiteral("help")); });
  if (productType() != QLatin1String("macos")) {
    connect(&m_trayMenu->icon(), &QSystemTrayIcon::activated, this, &MainWindow::trayIconActivated);
  }
  connect(m_trayMenu.get(), &TrayMenu::permissionsRequested, this,
          [this] { m_workspace->command(QStringLiteral("permissions"), {}); });

  connect(&m_coreProcess, &CoreProcess::connectedClientsChanged, this, &MainWindow::serverClientsChanged);
  connect(&m_coreProcess, &CoreProcess::connectedClientsChanged, this,
          [this](const QStringList &clients) { m_trustPrompts->clientsConnected(clients); });
  connect(&m_coreProcess, &CoreProcess::unrecognisedClient, this,
          [this](const QString &name) { m_trustPrompts->unrecognisedClient(name); });
  connect(&m_coreProcess, &CoreProcess::invalidClientName, this,
          [this] { m_trustPrompts->invalidClientName(); });
  connect(&m_coreProcess, &CoreProcess::connectionRefused, this,
          [this](brimlock::core::ConnectionRefusal reason) { m_trustPrompts->connectionRefused(reason); });
  connect(&m_coreProcess, &CoreProcess::peerFingerprint, this,
          [this](const QString &fingerprint, const QString &address) {
            m_trustPrompts->peerFingerprint(fingerprint, address);
          });
  connect(&m_coreProcess, &CoreProcess::missingKeyboardLayouts, this,
          &MainWindow::handleMissingKeyboardLayouts);

  // The connection settings drive the window's start controls.
  connect(&m_connection, &ConnectionSettings::modeChanged, this, [this] { showMode(true); });
  connect(&m_connection, &ConnectionSettings::serverAddressChanged, this, &MainWindow::updateModeControls);
  connect(m_logDock->toggleViewAction(), &QAction::toggled, this, &MainWindow::toggleLogVisible);
  connect(m_guiServer, &brimlock::gui::InstanceServer::wakeRequested, this, &MainWindow::bringForward);

  // The status bar follows the controller's reports.
  connect(&m_coreProcess, &CoreProcess::connectionStateChanged, this, &MainWindow::updateStatusBar);
  connect(&m_coreProcess, &CoreProcess::retryIn, m_statusBar, &StatusBar::setConnectionInterval);
  connect(&m_coreProcess, &CoreProcess::securityLevelChanged, m_statusBar, &StatusBar::setSecurityLevel);
  connect(&m_versionChecker, &VersionChecker::updateFound, this,
          [this](const QString &version) { m_statusBar->updateFound(version); });
  connect(m_statusBar, &StatusBar::requestShowMyFingerprints, this,
          [this] { setRoute(QStringLiteral("fingerprint")); });
  connect(m_statusBar, &StatusBar::requestUpdateVersion, this, &MainWindow::openGetNewVersionUrl);
}

void MainWindow::applyConfig()
{
  setWindowTitle(Settings::value(Settings::Gui::ShowVersionInTitle).toBool()
                     ? QStringLiteral("%1 - %2").arg(kAppName, kVersion)
                     : kAppName);
  m_trayMenu->updateIcon();
  const QString interface = Settings::value(Settings::Core::Interface).toString();
  if (!interface.isEmpty()) {
    m_connection.bindTo({interface});
  }
  showMode(false);
}

void MainWindow::restoreWindow()
{
  const QScreen *screen = QGuiApplication::primaryScreen();
  const QRect available = screen == nullptr ? QRect() : screen->availableGeometry();
  // The window with its frame fits the screen's available area: on a small screen it opens
  // smaller than its usual size, and may be made smaller than its usual minimum (the page lays
  // itself out down to that size).
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize room = available.isEmpty() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : available.size() - frame;
  const QSize minimum = QSize(kMinWidth, kMinHeight).boundedTo(room);
  setMinimumSize(minimum);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

  const QRect stored = Settings::value(Settings::Gui::WindowGeometry).toRect();
  if (stored.width() < minimum.width() || stored.height() < minimum.height()) {
    resize(QSize(kDefaultWidth, kDefaultHeight).boundedTo(room));
  } else {
    setGeometry(QRect(stored.topLeft(), stored.size().boundedTo(room)));
  }
  if (available.isEmpty()) {
    return;
  }
  if (!geometry().intersects(available)) {
    const int x = (available.left() + available.right()) / 2 - (width() - 1) / 2;
    const int y = (available.top() + available.bottom()) / 2 - (height() - 1) / 2;
    move(x, y);
  } else if (!available.contains(frameGeometry())) {
    // Partly off the area: moved in, so that no edge of the window is out of reach.
    const QRect outer = frameGeometry();
    move(std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())),
         std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
  }
}

void MainWindow::bringForward()
{
  const bool wasVisible = isVisible();
  forceAppActive();
  showNormal();
  raise();
  activateWindow();
  if (!wasVisible) {
    restoreWindow();
  }
}

void MainWindow::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
  if (reason != QSystemTrayIcon::Trigger) {
    return;
  }
  if (isVisible()) {
    hide();
    return;
  }
  forceAppActive();
  showNormal();
  raise();
  activateWindow();
  restoreWindow();
}

// ---------------------------------------------------------------------------------------------
// Starting, stopping and the core's reports

void MainWindow::startCore()
{
  if (!brimlock::gui::sys::axIsProcessTrusted()) {
    QMessageBox::information(this, kAppName,
                             catalogue("Allow Tolvane in System Settings > Privacy & Security > "
                                       "Accessibility before starting keyboard and mouse sharing."),
                             QMessageBox::Ok);
    return;
  }
  switch (m_coreProcess.mode()) {
  case Settings::CoreMode::Client:
    if (m_connection.serverAddress().isEmpty()) {
      qDebug("skipping core start, undefined remotehost");
      return;
    }
    break;
  case Settings::CoreMode::None:
    qDebug("skipping core start, no mode set");
    return;
  case Settings::CoreMode::Server:
    break;
  }

  // The user starts the connection on purpose now.
  m_trustPrompts->askAgainAboutServers();

  if (m_coreProcess.mode() == Settings::CoreMode::Server) {
    if (m_serverConfig.numComputers() == 0 && !m_serverConfig.useExternalConfig()) {
      // An empty layout gets this computer in its centre cell before the server starts, saved as
      // the page saves its layout (kept for this run only when the settings cannot be written).
      QVariantMap draft = brimlock::gui::WebConfiguration::snapshot(m_serverConfig);
      draft.insert(QStringLiteral("fields"), QVariantMap());
      const QString problem = brimlock::gui::WebConfiguration::apply(m_serverConfig, m_connection, draft,
                                                                     QStringLiteral("server"));
      if (!problem.isEmpty()) {
        QMessageBox::warning(this, kAppName, problem);
        return;
      }
    }
    if (Settings::value(Settings::Core::Interface).toString().isEmpty()) {
      m_connection.bindTo(NetworkMonitor::validAddresses());
    }
  }

  m_actionStart->setVisible(false);
  m_actionRestart->setVisible(true);
  m_coreProcess.start();
}

void MainWindow::stopCore()
{
  qDebug("stopping core process");
  m_coreProcess.stop();
  m_actionStart->setVisible(true);
  m_actionRestart->setVisible(false);
}

void MainWindow::resetCore()
{
  m_coreProcess.restart();
}

void MainWindow::openSettingsDialog()
{
  const auto stopAudioListening = [this] {
    m_audio->command(QStringLiteral("audioReceive"), {{QStringLiteral("enabled"), false}});
  };
  SettingsDialog dialog(this, m_serverConfig, m_connection.mode());
  // The audio listener serves the certificate being regenerated: it closes before the file is
  // replaced, so no peer is answered under the old identity meanwhile.
  connect(&dialog, &SettingsDialog::requestStopAudioListening, this, stopAudioListening,
          Qt::DirectConnection);
  connect(&dialog, &SettingsDialog::requestRemoveAllSettings, this, &MainWindow::removeAllSettings,
          Qt::UniqueConnection);
  const QString certificate = Settings::value(Settings::Security::Certificate).toString();
  if (dialog.exec() != QDialog::Accepted) {
    return;
  }
  if (Settings::value(Settings::Security::Certificate).toString() != certificate) {
    stopAudioListening();
  }
  Settings::save(false);
  applyConfig();
  if (m_coreProcess.processState() == ProcessState::Started) {
    m_coreProcess.restart();
  }
}

void MainWindow::removeAllSettings()
{
  m_coreProcess.stop();
  m_audio->command(QStringLiteral("audioReceive"), {{QStringLiteral("enabled"), false}});
  brimlock::gui::diagnostic::clearSettings();
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
  QCoreApplication::quit();
}

void MainWindow::settingsChanged(const QString &key)
{
  if (key == Settings::Log::Level) {
    m_coreProcess.applyLogLevel();
    return;
  }
  m_certificate->settingChanged(key);
}

void MainWindow::coreProcessError(CoreProcess::Error error)
{
  if (error != CoreProcess::Error::StartFailed) {
    return;
  }
  show();
  QString text = tr("The Core executable could not be started.\nPlease check if you have sufficient "
                    "permissions to run %1.")
                     .arg(kCoreProgram);
  if (m_connection.mode() == Settings::CoreMode::Server) {
    text += tr("\nAdditionally, check you are able to %1 the server config file: %2")
                .arg(Settings::value(Settings::Server::ExternalConfig).toBool() ? tr("read")
                                                                                : tr("read and write"),
                     Settings::serverConfigFile());
  }
  QMessageBox::warning(this, kAppName, text, QMessageBox::Ok);
}

void MainWindow::handleLogLine(const QString &line)
{
  m_workspace->appendLogLine(line);
  m_logDock->appendLine(line);
}

void MainWindow::coreProcessStateChanged(ProcessState state)
{
  if (state == ProcessState::Started) {
    qDebug("recording that core has started");
    Settings::setValue(Settings::Gui::AutoStartCore, true);
  }
  if (isRunning(state)) {
    m_actionStart->setVisible(false);
    m_actionRestart->setVisible(true);
    m_actionStop->setEnabled(true);
  } else {
    m_actionStart->setVisible(true);
    m_actionRestart->setVisible(false);
    m_actionStop->setEnabled(false);
  }
  updateModeControlLabels();
  updateStatusBar();
}

void MainWindow::coreConnectionStateChanged(ConnectionState state)
{
  qDebug().noquote() << "core connection state changed:" << static_cast<int>(state);
  // The server is said to run once it listens: a core that fails at once never does, and its
  // failure is what the page shows.
  if (state == ConnectionState::Listening && m_coreProcess.mode() == Settings::CoreMode::Server &&
      !Settings::value(Settings::Gui::ShownServerFirstStartMessage).toBool()) {
    qDebug("starting core server for first time");
    Settings::setValue(Settings::Gui::ShownServerFirstStartMessage, true);
    brimlock::gui::messages::showFirstServerStartMessage(this);
  }
  if (state != ConnectionState::Connected) {
    m_workspace->setSecure(false);
    return;
  }

  if (m_connection.mode() == Settings::CoreMode::Client) {
    m_connection.rememberHost(m_connection.serverAddress());
  }
  if (isVisible()) {
    showFirstConnectedMessage();
  }
}

void MainWindow::secureSocket(bool secure)
{
  m_workspace->setSecure(secure);
  m_statusBar->setSecurityIcon(secure);
}

void MainWindow::daemonIpcClientConnectionFailed()
{
  if (brimlock::gui::messages::showDaemonOffline(this)) {
    m_coreProcess.retryDaemon();
  }
}

void MainWindow::serverClientsChanged(const QStringList &clients)
{
  m_workspace->setConnectedClients(clients);
  if (m_coreProcess.mode() == Settings::CoreMode::Server &&
      m_coreProcess.processState() == ProcessState::Started) {
    m_statusBar->setServerClients(clients);
  }
}

void MainWindow::handleMissingKeyboardLayouts(const QString &layouts)
{
  if (Settings::value(Settings::Gui::IgnoreMissingKeyboardLayouts).toBool()) {
    return;
  }
  QMessageBox box(this);
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(tr("Missing Keyboard Layouts"));
  // The list comes from the other computer: escaped before it joins the markup.
  box.setText(tr("<p>Keyboard layout support requires matching layouts on all computers. The following "
                 "layouts from the other computer are not installed on this computer:</p><p><b>%1</b></p><p>"
                 "Please install them to enable support for these layouts.</p>")
                  .arg(layouts.toHtmlEscaped()));
  auto *dontShow = new QCheckBox(tr("Don't show this again"), &box);
  box.setCheckBox(dontShow);
  box.exec();
  if (dontShow->isChecked()) {
    Settings::setValue(Settings::Gui::IgnoreMissingKeyboardLayouts, true);
  }
}

void MainWindow::updateStatusBar()
{
  m_statusBar->setStatus(m_coreProcess.connectionState(), m_coreProcess.processState(),
                         m_coreProcess.mode() == Settings::CoreMode::Server, m_connection.serverAddress());
  if (m_coreProcess.mode() == Settings::CoreMode::Server &&
      m_coreProcess.processState() == ProcessState::Started &&
      m_coreProcess.connectionState() == ConnectionState::Connected) {
    m_statusBar->setServerClients(connectedClients());
  }
}

// ---------------------------------------------------------------------------------------------
// Controls and the window's life cycle

void MainWindow::open()
{
  // Hidden without a tray icon, the window could only come back through a second start.
  if (Settings::value(Settings::Gui::Autohide).toBool() && brimlock::gui::systemTrayAvailable()) {
    QTimer::singleShot(1, this, &MainWindow::hide);
  } else {
    bringForward();
  }
  QTimer::singleShot(100, this, [] { brimlock::gui::messages::raiseCriticalDialog(); });
  QMessageBox *warning = Settings::isWritable() ? nullptr : tellSettingsCannotBeSaved();
  if (warning != nullptr) {
    // The question waits until the warning is read: two boxes on top of each other hide one.
    connect(warning, &QDialog::finished, this, &MainWindow::checkForUpdates);
  } else {
    checkForUpdates();
  }
  if (Settings::value(Settings::Gui::AutoStartCore).toBool()) {
    startCore();
  }
}

void MainWindow::checkForUpdates()
{
  if (!Settings::value(Settings::Gui::AutoUpdateCheck).isValid()) {
    Settings::setValue(Settings::Gui::AutoUpdateCheck, brimlock::gui::messages::showUpdateCheckOption(this));
  }
  if (Settings::value(Settings::Gui::AutoUpdateCheck).toBool()) {
    m_versionChecker.checkLatest();
  } else {
    qDebug("skipping check for new version, disabled");
  }
}

QMessageBox *MainWindow::tellSettingsCannotBeSaved()
{
  if (m_toldSettingsCannotBeSaved) {
    return nullptr;
  }
  m_toldSettingsCannotBeSaved = true;
  const QString file = Settings::settingsFile();
  const QString text =
      QFileInfo(file).isDir()
          ? tr("The settings file %1 is a folder, not a file, so %2 cannot keep its settings or start "
               "sharing. Move that folder away or remove it, then start %2 again.")
                .arg(file, kAppName)
          : tr("The settings file %1 cannot be written, so changes will not be kept. Sharing works with "
               "the settings as they are. To keep changes, make the file writable, or move it away, then "
               "start %2 again.")
                .arg(file, kAppName);
  qWarning().noquote() << text;
  // Not waited for: the store may find this out in the middle of anything.
  auto *box = new QMessageBox(QMessageBox::Warning, kAppName, text, QMessageBox::Ok, this);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
  return box;
}

void MainWindow::hide()
{
  macOSNativeHide();
  // Where the system's hide leaves the window up (no native hide on this platform), it goes too.
  QMainWindow::hide();
  m_actionOpen->setVisible(true);
}

bool MainWindow::maybeHideToTray()
{
  if (!Settings::value(Settings::Gui::CloseToTray).toBool()) {
    return false;
  }
  if (!brimlock::gui::systemTrayAvailable()) {
    // Hidden without a tray icon, the window could only come back through a second start.
    qDebug("no system tray, closing instead of hiding to tray");
    return false;
  }
  if (Settings::value(Settings::Gui::CloseReminder).toBool()) {
    brimlock::gui::messages::showCloseReminder(this);
    Settings::setValue(Settings::Gui::CloseReminder, false);
  }
  Settings::setValue(Settings::Gui::WindowGeometry, geometry());
  qDebug("hiding to tray");
  hide();
  return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
  if (event->spontaneous() && maybeHideToTray()) {
    event->ignore();
    return;
  }
  Settings::setValue(Settings::Gui::WindowGeometry, geometry());
  Settings::setValue(Settings::Gui::AutoStartCore, m_coreProcess.processState() == ProcessState::Started);
  qDebug("quitting application");
  // The panel closing with the window must not be remembered as the user's choice.
  disconnect(m_logDock->toggleViewAction(), &QAction::toggled, nullptr, nullptr);
  event->accept();
  QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent *event)
{
  QMainWindow::changeEvent(event);
  switch (event->type()) {
  case QEvent::LanguageChange:
    updateModeControlLabels();
    updateStatusBar();
    updateText();
    m_trayMenu->refresh();
    m_workspace->publish();
    break;
  case QEvent::PaletteChange:
    brimlock::gui::applyIconTheme();
    setWindowIcon(QIcon::fromTheme(kIconName));
    m_trayMenu->updateIcon();
    break;
  default:
    break;
  }
}

void MainWindow::showMode(bool changed)
{
  const Settings::CoreMode mode = m_connection.mode();
  qDebug() << "change mode to:"
           << QString::fromLatin1(
                  QMetaEnum::fromType<Settings::CoreMode>().valueToKey(static_cast<int>(mode)));
  // The core runs in the mode it was started in.
  if (changed && m_coreProcess.processState() == ProcessState::Started) {
    m_coreProcess.stop();
  }
  updateModeControls();
}

void MainWindow::updateModeControls()
{
  const bool canRun = m_connection.canRun();
  m_actionStart->setEnabled(canRun);
  m_actionStop->setEnabled(canRun && m_coreProcess.processState() == ProcessState::Started);
  if (m_coreProcess.mode() != Settings::CoreMode::None) {
    updateModeControlLabels();
  }
}

void MainWindow::updateModeControlLabels()
{
  const bool server = m_coreProcess.mode() == Settings::CoreMode::Server;
  m_actionStart->setText(server ? catalogue("Start") : catalogue("Connect"));
  m_actionStart->setIcon(
      QIcon::fromTheme(server ? QStringLiteral("system-run") : QStringLiteral("network-connect")));
  m_actionStop->setText(server ? catalogue("Stop") : catalogue("Disconnect"));
  m_actionStop->setIcon(
      QIcon::fromTheme(server ? QStringLiteral("process-stop") : QStringLiteral("network-disconnect")));
}

void MainWindow::setRoute(const QString &route)
{
  m_workspace->setRoute(route);
}

void MainWindow::serverConnectionConfigureClient(const QString &clientName)
{
  m_workspace->suggestClient(clientName);
  bringForward();
}

void MainWindow::openGetNewVersionUrl()
{
  openUrl(QUrl(kUrlDownload));
}

void MainWindow::openUrl(const QUrl &url)
{
  // Nothing to tell when no browser or settings application can be started.
  QDesktopServices::openUrl(url);
}

Fingerprint MainWindow::localFingerprint() const
{
  return m_certificate->fingerprint();
}

void MainWindow::setLocalFingerprint(const Fingerprint &fingerprint)
{
  m_certificate->setFingerprint(fingerprint);
}

bool MainWindow::isAccessibilityTrusted() const
{
  return brimlock::gui::sys::axIsProcessTrusted();
}

void MainWindow::askForAccessibility()
{
  brimlock::gui::sys::axIsProcessTrustedWithOptions(true);
}

const QStringList &MainWindow::connectedClients() const
{
  return m_workspace->viewState().clients;
}

const QStringList &MainWindow::logLines() const
{
  return m_workspace->viewState().logLines;
}

const QString &MainWindow::route() const
{
  return m_workspace->viewState().route;
}

void MainWindow::toggleLogVisible(bool visible)
{
  Settings::setValue(Settings::Gui::LogExpanded, visible);
}

void MainWindow::showFirstConnectedMessage()
{
  if (Settings::value(Settings::Gui::ShownFirstConnectedMessage).toBool()) {
    return;
  }
  Settings::setValue(Settings::Gui::ShownFirstConnectedMessage, true);
  brimlock::gui::messages::showFirstConnectedMessage(this, m_connection.mode());
}
