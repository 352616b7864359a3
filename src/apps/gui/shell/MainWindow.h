#pragma once

#include "gui/base/VersionChecker.h"
#include "gui/control/CoreProcess.h"
#include "gui/layout/ServerConfig.h"
#include "gui/workspace/IWorkspaceWindow.h"
#include "net/Fingerprint.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <memory>

class LogDock;
class QAction;
class QMenu;
class QMessageBox;
class StatusBar;

namespace brimlock::audio {
class AudioController;
} // namespace brimlock::audio

namespace brimlock::gui {
class InstanceServer;
class LocalCertificate;
class TrayMenu;
class TrustPrompts;
class WorkspaceHost;
} // namespace brimlock::gui

// The GUI program's one main window. It owns the core controller and the server layout, the
// tray menu (TrayMenu), the questions about peers (TrustPrompts) and the local certificate
// (LocalCertificate), the menu bar, the single-instance server (a second start of the program
// brings this window to the front), the log panel, the status bar and the update checker, and
// wires them together.
//
// It starts, stops and restarts sharing, and turns the core's reports into the status bar and
// the actions; questions about peers go to the trust prompts. The sharing mode, the server
// address, the recent hosts and the addresses the server was started for live in the connection
// settings (ConnectionSettings) alone: the core's controller follows them, the page reads and
// changes them through the controller, and the window's start actions follow their changes.
//
// Its face is the web workspace (WorkspaceHost), built once during construction: the status bar
// and the log panel stay behind it, hidden; the log panel comes back through its action in the
// View menu. The page reaches the window only through IWorkspaceWindow, so those operations are
// private here.
//
// Everything runs on the GUI main thread. Text that comes from peers (client names, host names)
// is shown as plain text only.
class MainWindow : public QMainWindow, public brimlock::gui::IWorkspaceWindow
{
  Q_OBJECT

public:
  // The name of the single-instance local server.
  static const QString m_guiSocketName;

  // The core program beside this program's executable.
  MainWindow();
  // The core program at the given path.
  explicit MainWindow(const QString &corePath);
  ~MainWindow() override;

  // Shows the window (or leaves it in the tray when "gui/autoHide" is on), asks about and runs
  // the update check, and starts sharing when "gui/startCoreWithGui" is on. Once, after
  // construction.
  void open();
  // Whether the window went to the tray instead of closing.
  bool maybeHideToTray();

  // Starts sharing; the window shows its own refusals (also the page's start).
  void startCore() override;
  // The SHA-256 fingerprint of the local certificate.
  Fingerprint localFingerprint() const override;

  // What the window shows and remembers, for its tests.
  brimlock::gui::CoreProcess &coreProcess() { return m_coreProcess; }
  const ServerConfig &serverConfig() const { return m_serverConfig; }
  StatusBar *statusBarWidget() const { return m_statusBar; }
  const brimlock::gui::TrayMenu &trayMenu() const { return *m_trayMenu; }
  const QStringList &connectedClients() const;
  const QStringList &logLines() const;
  const QString &route() const;
  brimlock::gui::WorkspaceHost *workspace() const { return m_workspace; }
  brimlock::audio::AudioController *audio() const { return m_audio; }
  QAction *startAction() const { return m_actionStart; }
  QAction *restartAction() const { return m_actionRestart; }
  QAction *stopAction() const { return m_actionStop; }

  // Reactions to the core controller.
  void coreProcessError(brimlock::gui::CoreProcess::Error error);
  void handleLogLine(const QString &line);
  void coreConnectionStateChanged(brimlock::core::ConnectionState state);
  void handleMissingKeyboardLayouts(const QString &layouts);

  // The widget form of the preferences, for when the page is not in use: modal; an accepted
  // dialog saves the settings and restarts a running core. A regenerated or replaced
  // certificate first ends audio listening.
  void openSettingsDialog();

protected:
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  // The rest of what the workspace reads and drives of the window (IWorkspaceWindow).
  void stopCore() override;
  void applyConfig() override;
  void setLocalFingerprint(const Fingerprint &fingerprint) override;
  bool isAccessibilityTrusted() const override;
  void askForAccessibility() override;
  // Qt 6.4 has no colour-scheme override: the page reads "gui/workspaceTheme" itself.
  void applyWorkspaceTheme() override {}
  void openUrl(const QUrl &url) override;
  void openGetNewVersionUrl() override;

  void createMenuBar();
  void setupControls();
  void updateText();
  void connectSlots();
  void setupWorkspace();
  void restoreWindow();
  void bringForward();
  void trayIconActivated(QSystemTrayIcon::ActivationReason reason);
  void hide();
  void resetCore();

  // Reactions to the settings and the core controller.
  void settingsChanged(const QString &key);
  void coreProcessStateChanged(brimlock::core::ProcessState state);
  void secureSocket(bool secure);
  void daemonIpcClientConnectionFailed();
  void serverClientsChanged(const QStringList &clients);

  // The mode of the connection settings in the start controls; a changed mode stops a started
  // core.
  void showMode(bool changed);
  // The start controls follow the connection settings: enabled by the can-run rule, named by
  // the mode.
  void updateModeControls();
  void updateModeControlLabels();
  void updateStatusBar();
  void toggleLogVisible(bool visible);
  void showFirstConnectedMessage();

  // Sends the page to one of its routes.
  void setRoute(const QString &route);
  // The layout page opens with the client of this name proposed for a free cell.
  void serverConnectionConfigureClient(const QString &clientName);
  // The dialog's "remove all settings": stops the core and audio, erases every setting and
  // starts the program anew.
  void removeAllSettings();
  // Tells the user, once a run, that the settings file cannot be written (read-only, or a
  // folder in its place), naming it and what to do.
  // Shows the warning once per run; returns the box while it is up (null when told before).
  QMessageBox *tellSettingsCannotBeSaved();
  // Asks once whether to check for updates, then checks when the answer allows it.
  void checkForUpdates();

  // The page and what it shows (route, clients, security, log lines); child of the window.
  brimlock::gui::WorkspaceHost *m_workspace = nullptr;
  // The audio feature, published under "audio"; child of the window, made before the page.
  brimlock::audio::AudioController *m_audio = nullptr;
  VersionChecker m_versionChecker;
  ServerConfig m_serverConfig;
  brimlock::gui::ConnectionSettings m_connection;
  brimlock::gui::CoreProcess m_coreProcess;
  bool m_toldSettingsCannotBeSaved = false;
  brimlock::gui::InstanceServer *m_guiServer = nullptr;
  LogDock *m_logDock;
  StatusBar *m_statusBar;
  QMenu *m_menuFile;
  QMenu *m_menuEdit;
  QMenu *m_menuView;
  QMenu *m_menuHelp;
  QAction *m_actionAbout;
  QAction *m_actionQuit;
  QAction *m_actionOpen;
  QAction *m_actionPreferences;
  QAction *m_actionStart;
  QAction *m_actionRestart;
  QAction *m_actionStop;
  QAction *m_actionHelp;
  std::unique_ptr<brimlock::gui::LocalCertificate> m_certificate;
  std::unique_ptr<brimlock::gui::TrustPrompts> m_trustPrompts;
  std::unique_ptr<brimlock::gui::TrayMenu> m_trayMenu;
};
