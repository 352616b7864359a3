#include "gui/workspace/WorkspaceHost.h"

#include "gui/base/VersionChecker.h"
#include "gui/control/CoreProcess.h"
#include "gui/workspace/WebBridge.h"
#include "gui/workspace/WorkspaceCommands.h"
#include "gui/workspace/WorkspaceContext.h"
#include "gui/workspace/WorkspacePage.h"
#include "gui/workspace/WorkspaceRequests.h"
#include "gui/workspace/WorkspaceStateMap.h"
#include "gui/workspace/WorkspaceText.h"
#include "settings/Settings.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QSysInfo>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace brimlock::gui {

namespace {

const QString kAudio = QStringLiteral("audio");
const QString kInputLevel = QStringLiteral("inputLevel");

// The state with the microphone's level of the published one: the level reaches the page on a
// message of its own, so a change of the level alone does not send the whole map again.
QVariantMap withPublishedLevel(QVariantMap state, const QVariantMap &published)
{
  QVariantMap audio = state.value(kAudio).toMap();
  const QVariantMap publishedAudio = published.value(kAudio).toMap();
  if (!audio.contains(kInputLevel) || !publishedAudio.contains(kInputLevel)) {
    return state;
  }
  audio.insert(kInputLevel, publishedAudio.value(kInputLevel));
  state.insert(kAudio, audio);
  return state;
}

} // namespace

WorkspaceHost::WorkspaceHost(QMainWindow &window, IWorkspaceWindow &shell, CoreProcess &core,
                             ServerConfig &layout, IWorkspaceAudio *audio, VersionChecker *versionChecker,
                             const QUrl &document)
    : QObject(&window), m_window(window)
{
  if (QWidget *form = window.takeCentralWidget()) {
    form->setParent(&window);
    form->hide();
  }
  m_view = new QWebEngineView(&window);

  // A profile made with only a parent is off the record: nothing of the page stays on disk.
  auto *profile = new QWebEngineProfile(m_view);
  const QString cache = qEnvironmentVariable("BRIMLOCK_WEB_CACHE");
  if (!cache.isEmpty()) {
    profile->setCachePath(cache);
  }
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile->setUrlRequestInterceptor(new WorkspaceRequests(profile));

  m_page = new WorkspacePage(document, profile, m_view);
  QWebEngineSettings *settings = m_page->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  m_view->setPage(m_page);

  m_bridge = new WebBridge(
      [this](const QString &action, const QVariantMap &args) { return command(action, args); }, &window);
  m_context = std::make_unique<WorkspaceContext>(WorkspaceContext{shell, core, layout, audio});
  m_commands = std::make_unique<WorkspaceCommands>(*m_context, m_viewState, *m_bridge, [this] { publish(); });
  auto *channel = new QWebChannel(m_page);
  channel->registerObject(QStringLiteral("workspace"), m_bridge);
  m_page->setWebChannel(channel, 0);

  window.setCentralWidget(m_view);
  if (window.statusBar() != nullptr) {
    window.statusBar()->hide();
  }
  for (QDockWidget *dock : window.findChildren<QDockWidget *>()) {
    dock->hide();
  }
  if (QSysInfo::productType() != QLatin1String("macos")) {
    window.menuBar()->hide();
  }

  m_timer = new QTimer(&window);
  connect(m_timer, &QTimer::timeout, this, &WorkspaceHost::publish);
  m_timer->start(kPublishIntervalMs);

  connect(&core, &CoreProcess::processStateChanged, this, &WorkspaceHost::processStateChanged);
  connect(&core, &CoreProcess::connectionStateChanged, this, &WorkspaceHost::publish);
  connect(&core, &CoreProcess::connectionFailureChanged, this, &WorkspaceHost::publish);
  connect(qobject_cast<Settings *>(Settings::instance()), &Settings::settingsChanged, this,
          &WorkspaceHost::publish);
  connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &WorkspaceHost::showRendererMessage);
  if (versionChecker != nullptr) {
    connect(versionChecker, &VersionChecker::updateFound, this, [this](const QString &version) {
      m_viewState.updateVersion = version;
      publish();
    });
  }

  publish();
  m_view->load(document);
}

WorkspaceHost::~WorkspaceHost()
{
  // The page must go before its profile, which the view would otherwise delete first.
  delete m_page.data();
}

void WorkspaceHost::publish()
{
  const QVariantMap state = buildWorkspaceState(*m_context, m_viewState);
  if (withPublishedLevel(state, m_bridge->state()) != m_bridge->state()) {
    m_bridge->publish(state);
  }
}

void WorkspaceHost::setInputLevel(double level)
{
  m_bridge->setInputLevel(level);
}

QString WorkspaceHost::command(const QString &action, const QVariantMap &args)
{
  const QString result = m_commands->run(action, args);
  publish();
  return result;
}

void WorkspaceHost::setRoute(const QString &route)
{
  m_viewState.route = route;
  publish();
}

void WorkspaceHost::suggestClient(const QString &name)
{
  m_viewState.suggestedClient = name;
  m_viewState.newClientPending = true;
  m_viewState.route = QStringLiteral("server");
  publish();
}

void WorkspaceHost::setConnectedClients(const QStringList &clients)
{
  m_viewState.clients = clients;
  publish();
}

void WorkspaceHost::setSecure(bool secure)
{
  m_viewState.secure = secure;
  publish();
}

void WorkspaceHost::appendLogLine(const QString &line)
{
  const LogRepeats::Outcome outcome = m_logRepeats.add(line);
  const qsizetype repeated = m_viewState.logLines.size() - 1 - outcome.fromEnd;
  if (outcome.repeat && repeated >= 0) {
    m_viewState.logLines.removeAt(repeated);
  }
  m_viewState.logLines.append(outcome.text);
  while (m_viewState.logLines.size() > WorkspaceViewState::kMaxLogLines) {
    m_viewState.logLines.removeFirst();
  }
}

void WorkspaceHost::processStateChanged(core::ProcessState state)
{
  if (state != core::ProcessState::Started) {
    m_viewState.clients.clear();
    m_viewState.secure = false;
  }
  publish();
}

void WorkspaceHost::showRendererMessage()
{
  // Not modal to the whole program: the window stays usable (its tray and quit) while it shows.
  auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tolvane"),
                              translateWorkspaceText(QStringLiteral(
                                  "The workspace renderer stopped. Reopen Tolvane to reload the interface.")),
                              QMessageBox::Ok, &m_window);
  box->setDefaultButton(static_cast<QPushButton *>(nullptr));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

} // namespace brimlock::gui
