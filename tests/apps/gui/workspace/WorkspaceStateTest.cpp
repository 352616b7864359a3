#include "WorkspaceFixture.h"

#include "gui/base/NetworkMonitor.h"

#include <QElapsedTimer>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QWebEngineProfile>

namespace {

using brimlock::gui::WorkspaceHost;
using brimlock::gui::WorkspacePage;

class WorkspaceStateTest : public WorkspaceTest
{
protected:
  QVariantMap state() { return m_host->bridge()->state(); }

  // The devices as (name, local, index) texts, in order.
  QStringList devices()
  {
    QStringList list;
    for (const QVariant &device : state().value("devices").toList()) {
      const QVariantMap map = device.toMap();
      list.append(QStringLiteral("%1 %2 %3")
                      .arg(map.value("name").toString(), map.value("local").toBool() ? "local" : "remote")
                      .arg(map.value("index").toInt()));
    }
    return list;
  }
};

TEST_F(WorkspaceStateTest, TheHostTakesTheWindowsPlace)
{
  auto *form = new QWidget;
  m_window->setCentralWidget(form);
  m_window->statusBar()->show();
  m_window->menuBar()->show();
  WorkspaceHost &workspace = host();
  EXPECT_EQ(m_window->centralWidget(), workspace.view());
  EXPECT_EQ(form->parent(), m_window.get());
  EXPECT_TRUE(form->isHidden());
  EXPECT_TRUE(m_window->statusBar()->isHidden());
  EXPECT_TRUE(m_window->menuBar()->isHidden());
  EXPECT_TRUE(workspace.page()->profile()->isOffTheRecord());
}

TEST_F(WorkspaceStateTest, DevicesFollowTheModeAndTheLayout)
{
  host();
  EXPECT_TRUE(devices().isEmpty());
  EXPECT_EQ(state().value("canStart"), false);

  // Client mode: this computer and its server beside it, in a row of the page's grid.
  m_core->setMode(Settings::CoreMode::Client);
  m_host->publish();
  EXPECT_EQ(devices(), QStringList({"desk local 12"}));
  EXPECT_EQ(state().value("canStart"), false);
  m_core->connection().setServerAddress(QStringLiteral("server.local"));
  EXPECT_EQ(devices(), QStringList({"desk local 12", "server.local remote 11"}));
  EXPECT_EQ(state().value("canStart"), true);
  Settings::setValue(Settings::Server::GridWidth, 4);
  EXPECT_EQ(devices(), QStringList({"desk local 10", "server.local remote 9"}));
  Settings::setValue(Settings::Server::GridWidth, 5);

  // Server mode: an empty layout shows this computer at the centre, with its record's keys.
  m_core->setMode(Settings::CoreMode::Server);
  m_host->publish();
  EXPECT_EQ(devices(), QStringList({"desk local 7"}));
  EXPECT_TRUE(state().value("devices").toList().first().toMap().contains("modifiers"));
  m_layout->computers()[2] =
      Computer(QStringLiteral("desk")); // named like this computer, not the server cell
  m_layout->computers()[9] = Computer(QStringLiteral("laptop"));
  m_layout->computers()[9].markAsServer();
  m_host->publish();
  EXPECT_EQ(devices(), QStringList({"desk remote 2", "laptop local 9"}));
  EXPECT_EQ(state().value("externalConfig"), false);
  Settings::setValue(Settings::Server::ExternalConfig, true);
  EXPECT_TRUE(devices().isEmpty());
  EXPECT_EQ(state().value("externalConfig"), true);
}

TEST_F(WorkspaceStateTest, ClientsAndTheSecureFlagLastOnlyWhileTheCoreRuns)
{
  WorkspaceHost &workspace = host();
  startCore(Settings::CoreMode::Server);
  workspace.setConnectedClients({QStringLiteral("laptop")});
  workspace.setSecure(true);
  EXPECT_EQ(state().value("clients").toStringList(), QStringList{"laptop"});
  EXPECT_EQ(state().value("secure"), true);
  EXPECT_NE(send("stop").state.value("process"), "Started");
  EXPECT_EQ(state().value("clients").toStringList(), QStringList());
  EXPECT_EQ(state().value("secure"), false);
}

// The reason of the client's latest failed attempt reaches the page by its key name as soon as the
// core reports it, and is gone once the client connects.
TEST_F(WorkspaceStateTest, WhyTheClientIsNotConnectedReachesThePageAtEachAttempt)
{
  host();
  startCore(Settings::CoreMode::Client);
  EXPECT_EQ(state().value("connectionFailure"), "");
  m_core->onCoreIpcMessageReceived(QStringLiteral("connectionFailed"), QStringLiteral("HostNotFound"));
  EXPECT_EQ(state().value("connectionFailure"), "HostNotFound");
  m_core->onCoreIpcMessageReceived(QStringLiteral("connectionFailed"), QStringLiteral("Refused"));
  EXPECT_EQ(state().value("connectionFailure"), "Refused");
  m_core->onCoreIpcMessageReceived(QStringLiteral("connectionState"), QStringLiteral("Connected"));
  EXPECT_EQ(state().value("connectionFailure"), "");
}

TEST_F(WorkspaceStateTest, TheLocalAddressComesFromTheSettingTheListenerOrTheNetwork)
{
  host();
  const QStringList valid = brimlock::gui::NetworkMonitor::validAddresses();
  EXPECT_EQ(state().value("ip"), valid.isEmpty() ? QString() : valid.first());
  EXPECT_EQ(state().value("ipAvailable"), !valid.isEmpty());
  // A running server shows the address it was started for.
  startCore(Settings::CoreMode::Server);
  m_core->connection().bindTo({QStringLiteral("198.51.100.4")});
  m_host->publish();
  EXPECT_EQ(state().value("ip"), "198.51.100.4");
  EXPECT_EQ(state().value("ipAvailable"), false);
  Settings::setValue(Settings::Core::Interface, QStringLiteral("203.0.113.9"));
  EXPECT_EQ(state().value("ip"), "203.0.113.9");
  EXPECT_EQ(state().value("ipAvailable"), false);
}

TEST_F(WorkspaceStateTest, TheLogKeepsTheLatestTwoHundredLines)
{
  WorkspaceHost &workspace = host();
  for (int i = 0; i < 201; ++i) {
    workspace.appendLogLine(QStringLiteral("line %1").arg(i));
  }
  workspace.publish();
  const QStringList logs = state().value("logs").toStringList();
  ASSERT_EQ(logs.size(), 200);
  EXPECT_EQ(logs.first(), "line 1");
  EXPECT_EQ(logs.last(), "line 200");
}

// A client the server refuses retries every second and each attempt writes the same few lines:
// each shows once, with the time of its last coming and its count, and the lines stay in the order
// of their times.
TEST_F(WorkspaceStateTest, ARefusedClientsRetriesShowEachLineOnceWithItsCount)
{
  WorkspaceHost &workspace = host();
  workspace.appendLogLine(QStringLiteral("[2026-12-17T10:00:00.000] INFO: started server"));
  const QStringList attempt = {
      QStringLiteral("INFO: accepted client connection"),
      QStringLiteral("WARNING: unrecognised client name \"laptop\", check server config"),
      QStringLiteral("NOTE: client \"laptop\" refused"),
      QStringLiteral("INFO: client disconnected"),
  };
  for (int second = 0; second < 60; ++second) {
    for (const QString &line : attempt) {
      workspace.appendLogLine(
          QStringLiteral("[2026-12-17T10:01:%1.500] %2").arg(second, 2, 10, QLatin1Char('0')).arg(line));
    }
  }
  workspace.publish();
  QStringList expected = {QStringLiteral("[2026-12-17T10:00:00.000] INFO: started server")};
  for (const QString &line : attempt) {
    expected.append(QStringLiteral("[2026-12-17T10:01:59.500] %1 (\u00d760)").arg(line));
  }
  EXPECT_EQ(state().value("logs").toStringList(), expected);
  // A new line comes after them, and a repeat after that leaves its place for the newest.
  workspace.appendLogLine(QStringLiteral("[2026-12-17T10:02:00.000] INFO: stopped server"));
  workspace.appendLogLine(QStringLiteral("[2026-12-17T10:02:01.000] %1").arg(attempt.front()));
  workspace.publish();
  const QStringList logs = state().value("logs").toStringList();
  ASSERT_EQ(logs.size(), 6);
  EXPECT_EQ(logs.mid(4),
            (QStringList{QStringLiteral("[2026-12-17T10:02:00.000] INFO: stopped server"),
                         QStringLiteral("[2026-12-17T10:02:01.000] %1 (\u00d761)").arg(attempt.front())}));
}

// The audio state that the fake gives, with a microphone level the test sets.
class LevelAudio : public FakeAudio
{
public:
  QVariantMap state() const override
  {
    QVariantMap map = FakeAudio::state();
    map.insert(QStringLiteral("inputLevel"), level);
    return map;
  }
  double level = 0.0;
};

TEST_F(WorkspaceStateTest, AChangeOfTheLevelAloneDoesNotSendTheMapAgain)
{
  LevelAudio audio;
  WorkspaceHost &workspace = host(&audio);
  const int before = pageStateChanges();
  audio.level = 0.4;
  workspace.publish();
  pumpFor(800); // a tick of the publication timer
  EXPECT_EQ(pageStateChanges(), before);
  EXPECT_EQ(state().value("audio").toMap().value("inputLevel").toDouble(), 0.0);
  // With any other change the map goes with the level of the moment.
  audio.listening = false;
  workspace.publish();
  EXPECT_EQ(state().value("audio").toMap().value("inputLevel").toDouble(), 0.4);
  EXPECT_TRUE(waitFor([&] { return pageStateChanges() == before + 1; }));
}

// The level reaches the page on its own message: at most one every 80 ms, the latest level of a
// burst at the end of that time, and nothing for a level that shows as the last one sent.
TEST_F(WorkspaceStateTest, TheLevelReachesThePageOnItsOwnBoundedMessage)
{
  WorkspaceHost &workspace = host();
  ASSERT_TRUE(js(QStringLiteral(
                     "window.levels = []; "
                     "workspace.inputLevelChanged.connect(function (level) { window.levels.push(level); }); "
                     "true"))
                  .toBool());
  const int before = pageStateChanges();
  QElapsedTimer clock;
  clock.start();
  for (const double level : {0.30, 0.31, 0.52}) {
    workspace.setInputLevel(level);
  }
  EXPECT_TRUE(waitFor([&] { return js(QStringLiteral("window.levels.length")).toInt() == 2; }));
  EXPECT_GE(clock.elapsed(), brimlock::gui::WebBridge::kLevelIntervalMs);
  pumpFor(200);
  workspace.setInputLevel(0.523);
  pumpFor(200);
  EXPECT_EQ(js(QStringLiteral("window.levels")).toList(), (QVariantList{0.30, 0.52}));
  EXPECT_EQ(pageStateChanges(), before);
}

TEST_F(WorkspaceStateTest, ARendererCrashShowsOneMessageAndKeepsThePage)
{
  WorkspaceHost &workspace = host();
  emit workspace.page()->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 11);
  const QList<QMessageBox *> boxes = m_window->findChildren<QMessageBox *>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.first()->windowTitle(), "Tolvane");
  EXPECT_EQ(boxes.first()->text(), "The workspace renderer stopped. Reopen Tolvane to reload the interface.");
  EXPECT_EQ(workspace.page()->url(), kTestDocument);
}

TEST_F(WorkspaceStateTest, ThePageNeverLeavesItsDocumentNorOpensAWindow)
{
  WorkspaceHost &workspace = host();
  const QUrl document = WorkspaceHost::kWorkspaceDocument;
  WorkspacePage page(document, workspace.page()->profile(), nullptr);
  struct Case
  {
    const char *url;
    bool mainFrame;
    bool accepted;
  } cases[] = {
      {"qrc:/workspace/index.html", true, true},      {"qrc:/workspace/index.html#/settings", true, true},
      {"qrc:/workspace/index.html?x=1", true, false}, {"qrc:/workspace/other.html", true, false},
      {"https://tolvane.app/", true, false},          {"file:///etc/passwd", true, false},
      {"qrc:/workspace/index.html", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(page.acceptNavigationRequest(QUrl(QString::fromLatin1(c.url)),
                                           QWebEnginePage::NavigationTypeTyped, c.mainFrame),
              c.accepted);
  }
  EXPECT_EQ(page.createWindow(QWebEnginePage::WebBrowserTab), nullptr);

  // From the page itself: a window asked for by script opens nothing, a navigation elsewhere
  // leaves the document where it is.
  EXPECT_TRUE(js("window.open('qrc:/workspace-test/other.html') === null").toBool());
  js("location.href = 'qrc:/workspace-test/other.html'");
  pumpFor(500);
  EXPECT_EQ(workspace.page()->url(), kTestDocument);
  EXPECT_TRUE(js("window.ready === true").toBool());
}

TEST_F(WorkspaceStateTest, OnlyTheProgramsResourcesAndInlineDataLoad)
{
  host();
  const QString file = path("probe.js");
  QFile probe(file);
  ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
  probe.write("window.probeLoaded = 100;");
  probe.close();
  js(QStringLiteral(R"(
    window.loads = {};
    for (const [name, src] of [["qrc", "qrc:/workspace-test/probe.js"],
                               ["data", "data:text/javascript,window.dataLoaded=1"],
                               ["https", "https://tolvane.app/probe.js"],
                               ["http", "http://127.0.0.1:9/probe.js"],
                               ["file", "file://%1"]]) {
      const script = document.createElement("script");
      script.src = src;
      script.onload = () => { window.loads[name] = "loaded"; };
      script.onerror = () => { window.loads[name] = "blocked"; };
      document.head.appendChild(script);
    })")
         .arg(file));
  ASSERT_TRUE(waitFor([this] { return js("Object.keys(window.loads).length").toInt() == 5; }));
  const QVariantMap loads = js("window.loads").toMap();
  EXPECT_EQ(loads.value("qrc"), "loaded");
  EXPECT_EQ(loads.value("data"), "loaded");
  EXPECT_EQ(loads.value("https"), "blocked");
  EXPECT_EQ(loads.value("http"), "blocked");
  EXPECT_EQ(loads.value("file"), "blocked");
  EXPECT_EQ(js("window.probeLoaded").toInt(), 1);
}

} // namespace
