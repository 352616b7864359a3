#pragma once

#include "gui/base/LogRepeats.h"
#include "gui/workspace/WorkspacePage.h"
#include "settings/CoreStates.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QMainWindow;
class QTimer;
class QWebEngineView;
class ServerConfig;
class VersionChecker;

namespace brimlock::gui {

class CoreProcess;
class IWorkspaceAudio;
class IWorkspaceWindow;
class WebBridge;
class WorkspaceCommands;
struct WorkspaceContext;

// What the workspace shows beside the live objects: the page's route, the client the user
// agreed to add, the reports of the core and the update check, and the latest log lines.
struct WorkspaceViewState
{
  static constexpr int kMaxLogLines = 200;

  QString route = QStringLiteral("workspace");
  QString suggestedClient;
  // While set, the window asks about no further unknown client.
  bool newClientPending = false;
  QStringList clients;
  bool secure = false;
  QString updateVersion;
  QStringList logLines;
};

// The main window's web workspace: a locked-down web view (off-the-record profile, requests
// only to the program's resources and inline data, no new windows, no navigation away from the
// document) that shows the workspace document, the bridge object "workspace" on its web channel,
// the publication of the state map (every 750 ms, after every command and on every change it is
// told of) and the page's commands.
//
// Built once by the main window while it is constructed (MainWindow::setupWorkspace): it takes
// the window's central widget out and hides it, makes the view the central widget and hides the
// status bar, the dock widgets and (off macOS) the menu bar. Everything it creates lives in the
// window's Qt parent tree. GUI main thread only.
class WorkspaceHost : public QObject
{
  Q_OBJECT

public:
  static constexpr int kPublishIntervalMs = 750;
  inline static const QUrl kWorkspaceDocument = QUrl(QStringLiteral("qrc:/workspace/index.html"));

  // The window, core controller, layout and audio (null while the program has no audio
  // feature) must outlive the host; the version checker may be null. A document other than
  // the workspace's own is for tests.
  WorkspaceHost(QMainWindow &window, IWorkspaceWindow &shell, CoreProcess &core, ServerConfig &layout,
                IWorkspaceAudio *audio, VersionChecker *versionChecker,
                const QUrl &document = kWorkspaceDocument);
  ~WorkspaceHost() override;

  // Rebuilds the state map and hands it to the page when it differs from the one it holds.
  void publish();
  // Runs one page command (MainWindow::workspaceCommand): empty on success, otherwise the
  // sentence for the user in the workspace language, or an audio code.
  QString command(const QString &action, const QVariantMap &args);

  QWebEngineView *view() const { return m_view; }
  WorkspacePage *page() const { return m_page; }
  WebBridge *bridge() const { return m_bridge; }
  const WorkspaceViewState &viewState() const { return m_viewState; }

  // The main window's changes to what the page shows; each publishes.
  void setRoute(const QString &route);
  // An unknown client the user agreed to add: the layout editor opens with its name.
  void suggestClient(const QString &name);
  void setConnectedClients(const QStringList &clients);
  void setSecure(bool secure);
  // Keeps the latest 200 lines, a line that repeats one of the last few shown once with its
  // count (LogRepeats); the timer carries them to the page.
  void appendLogLine(const QString &line);
  // The microphone's level for the page's level display (WebBridge::setInputLevel).
  void setInputLevel(double level);

private:
  void processStateChanged(core::ProcessState state);
  void showRendererMessage();

  QMainWindow &m_window;
  WorkspaceViewState m_viewState;
  LogRepeats m_logRepeats;
  QWebEngineView *m_view = nullptr;
  QPointer<WorkspacePage> m_page;
  WebBridge *m_bridge = nullptr;
  QTimer *m_timer = nullptr;
  std::unique_ptr<WorkspaceContext> m_context;
  std::unique_ptr<WorkspaceCommands> m_commands;
};

} // namespace brimlock::gui
