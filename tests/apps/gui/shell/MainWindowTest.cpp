#include "gui/shell/MainWindow.h"
#include "gui/audio/AudioController.h"
#include "gui/shell/LogDock.h"
#include "gui/shell/StatusBar.h"
#include "gui/shell/TrayMenu.h"
#include "gui/workspace/SystemTray.h"
#include "gui/workspace/WebBridge.h"
#include "gui/workspace/WorkspaceHost.h"

#include "MainWindowFixture.h"
#include "PageScript.h"
#include "net/FingerprintDatabase.h"
#include "net/SecureUtils.h"
#include "standin/SimulatedComputer.h"
#include "standin/audio/SimulatedAudioSystem.h"
#include "support/LoopbackPort.h"
#include "support/WireClient.h"
#include "support/WirePeerProcess.h"
#include "support/WirePeerServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using brimlock::core::ConnectionState;
using brimlock::core::ProcessState;
using brimlock::standin::SimulatedComputer;

namespace {

using MainWindowTest = MainWindowFixture;

TEST_F(MainWindowTest, AutostartInServerModeWritesTheConfigurationAndTheCoreListens)
{
  setMode(Settings::CoreMode::Server);
  Settings::setValue(Settings::Gui::AutoStartCore, true);
  MainWindow &w = window();
  EXPECT_EQ(w.serverConfig().numComputers(), 0);
  w.open();

  ASSERT_TRUE(waitForProcess(ProcessState::Started));
  ASSERT_TRUE(waitForConnection(ConnectionState::Listening));
  EXPECT_TRUE(listening(m_port));

  // The empty layout got this computer in its centre cell before the configuration was written.
  QFile config(Settings::serverConfigFile());
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(config.readAll()), QStringLiteral("section: links\n\tdesk:\nend\n\n"
                                                                "section: options\nend\n\n"));
  EXPECT_EQ(w.serverConfig().numComputers(), 1);

  EXPECT_FALSE(w.startAction()->isVisible());
  EXPECT_TRUE(w.restartAction()->isVisible());
  EXPECT_TRUE(w.stopAction()->isEnabled());
  EXPECT_EQ(w.stopAction()->text(), QStringLiteral("Stop"));
  EXPECT_TRUE(waitFor([&] { return w.statusBarWidget()->statusText() == "Tolvane is waiting for clients"; }));
  // The server was started for the configured interface.
  EXPECT_EQ(w.coreProcess().connection().boundAddresses(), QStringList{"127.0.0.1"});
  EXPECT_TRUE(m_modals->seen().isEmpty()) << m_modals->seen().join('\n').toStdString();
}

// The first start of the server says that it runs once it listens, never over a core that
// failed at once (its port taken), whose failure the page shows instead; and only once.
TEST_F(MainWindowTest, TheServerIsSaidToRunOnceItListensNotOverAStartThatFailed)
{
  Settings::setValue(Settings::Gui::ShownServerFirstStartMessage, false);
  setMode(Settings::CoreMode::Server);
  const auto told = [this] { return m_modals->count(QStringLiteral("the Tolvane server is now running")); };
  auto taken = std::make_unique<QTcpServer>();
  ASSERT_TRUE(taken->listen(QHostAddress::LocalHost, static_cast<quint16>(m_port)));
  MainWindow &w = window();
  w.open();
  w.startCore();
  ASSERT_TRUE(waitFor([&] {
    return w.coreProcess().exitReport().kind == brimlock::gui::CoreProcess::ExitReport::Kind::Error;
  }));
  pumpFor(200);
  EXPECT_EQ(told(), 0) << m_modals->seen().join('\n').toStdString();
  EXPECT_FALSE(Settings::value(Settings::Gui::ShownServerFirstStartMessage).toBool());

  taken.reset();
  w.startCore();
  ASSERT_TRUE(waitForConnection(ConnectionState::Listening));
  EXPECT_TRUE(waitFor([&] { return told() == 1; })) << m_modals->seen().join('\n').toStdString();
  w.stopAction()->trigger();
  ASSERT_TRUE(waitForProcess(ProcessState::Stopped));
  w.startCore();
  ASSERT_TRUE(waitForConnection(ConnectionState::Listening));
  pumpFor(200);
  EXPECT_EQ(told(), 1);
}

TEST_F(MainWindowTest, ClosingWithoutTrayStopsTheCoreAndRemembersThatItRan)
{
  setMode(Settings::CoreMode::Server);
  Settings::setValue(Settings::Gui::CloseToTray, false);
  MainWindow &w = window();
  w.open();
  w.startCore();
  ASSERT_TRUE(waitForConnection(ConnectionState::Listening));
  ASSERT_TRUE(listening(m_port));

  EXPECT_FALSE(w.maybeHideToTray());
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(Settings::value(Settings::Gui::AutoStartCore).toBool());
  EXPECT_TRUE(Settings::value(Settings::Gui::WindowGeometry).toRect().isValid());

  // The window goes with the event loop's end; its core goes with it.
  m_window.reset();
  EXPECT_TRUE(waitFor([&] { return !listening(m_port); }));
  EXPECT_EQ(m_log.count("cleaning up core process"), 1);
  EXPECT_GE(m_log.count("quitting application"), 1);

  // A quit while stopped records that the next start begins stopped.
  window().open();
  EXPECT_TRUE(m_window->close());
  EXPECT_FALSE(Settings::value(Settings::Gui::AutoStartCore).toBool());
}

TEST_F(MainWindowTest, AClientThatConnectsPutsItsServerFirstAmongTheRecentHosts)
{
  WirePeerServer server([] { QCoreApplication::processEvents(); });
  const int port = server.listen();
  ASSERT_NE(port, 0);
  const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
  setMode(Settings::CoreMode::Client);
  Settings::setValue(Settings::Security::TlsEnabled, false);
  Settings::setValue(Settings::Client::RemoteHost, host);
  Settings::setValue(Settings::Client::RecentRemoteHosts, QStringList{"alpha", host, "gamma"});

  MainWindow &w = window();
  EXPECT_TRUE(w.startAction()->isEnabled());
  EXPECT_EQ(w.startAction()->text(), QStringLiteral("Connect"));
  w.open();
  w.startCore();

  ASSERT_FALSE(server.waitFor("connected 1", 60000).isEmpty());
  server.command("send 1 kMsgHello Quillet 1 8");
  server.command("send 1 kMsgCResetOptions");
  server.command("send 1 kMsgDSetOptions -");
  ASSERT_TRUE(waitForConnection(ConnectionState::Connected));

  EXPECT_EQ(Settings::value(Settings::Client::RecentRemoteHosts).toStringList(),
            (QStringList{host, "alpha", "gamma"}));
  w.workspace()->publish();
  EXPECT_EQ(w.workspace()->bridge()->state().value("recentHosts").toStringList(),
            (QStringList{host, "alpha", "gamma"}));
  EXPECT_TRUE(waitFor([&] {
    return w.statusBarWidget()->statusText() ==
           QStringLiteral("Tolvane is connected as client of %1").arg(host);
  }));
}

TEST_F(MainWindowTest, AnAcceptedServerFingerprintIsTrustedAndTheCoreStartsAgain)
{
  setMode(Settings::CoreMode::Client);
  Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort()));
  MainWindow &w = window();
  ASSERT_TRUE(w.localFingerprint().isValid());
  w.open();
  w.startCore();
  ASSERT_TRUE(waitForProcess(ProcessState::Started));

  QStringList dialogs;
  m_modals->setAnswer([&](QDialog *dialog) {
    dialogs.append(dialog->metaObject()->className());
    QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
  });
  const QByteArray digest = QCryptographicHash::hash("server", QCryptographicHash::Sha256);
  // As the core reports it: upper-case bytes between colons.
  w.coreProcess().onCoreIpcMessageReceived(QStringLiteral("peerFingerprint"),
                                           QString::fromLatin1(digest.toHex(':').toUpper()));

  EXPECT_EQ(dialogs, QStringList{"FingerprintDialog"});
  QFile trusted(Settings::tlsTrustedServersDb());
  ASSERT_TRUE(trusted.open(QIODevice::ReadOnly));
  EXPECT_EQ(trusted.readAll(), "v2:sha256:" + digest.toHex() + "\n");
  EXPECT_EQ(QFileInfo(trusted).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  // Stopped for the question, started again once the server is trusted.
  EXPECT_TRUE(waitFor([&] { return m_log.count("running command: ") == 2; }));
  ASSERT_TRUE(waitForProcess(ProcessState::Started));

  // Trusted now: the same report asks nothing.
  w.coreProcess().onCoreIpcMessageReceived(QStringLiteral("peerFingerprint"),
                                           QString::fromLatin1(digest.toHex()));
  EXPECT_EQ(dialogs.size(), 1);
  EXPECT_EQ(m_log.count("fingerprint is trusted"), 1);
}

TEST_F(MainWindowTest, ARejectedServerFingerprintIsAskedAgainAfterAnExplicitStart)
{
  setMode(Settings::CoreMode::Client);
  Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort()));
  MainWindow &w = window();
  const QString report = QString(64, QLatin1Char('a'));
  const auto reportFingerprint = [&] {
    w.coreProcess().onCoreIpcMessageReceived(QStringLiteral("peerFingerprint"), report);
  };
  reportFingerprint();
  ASSERT_EQ(m_modals->seen().size(), 1);
  // Rejected: further reports during this start are ignored.
  reportFingerprint();
  EXPECT_EQ(m_modals->seen().size(), 1);
  EXPECT_EQ(m_log.count("ignoring fingerprint, already handled"), 1);
  // The user starts again on purpose: the question comes back.
  w.startCore();
  reportFingerprint();
  EXPECT_EQ(m_modals->seen().size(), 2);
  EXPECT_FALSE(QFile::exists(Settings::tlsTrustedServersDb()));
}

// The window opens at its usual size where the screen has room for it, and within the screen's
// available area where it has not (the offscreen screen of these tests is 800 x 600).
TEST_F(MainWindowTest, WindowGeometryTable)
{
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize usual = QSize(1060, 800).boundedTo(available.size());
  const QSize minimum = QSize(820, 650).boundedTo(available.size());
  const QSize stored = QSize(900, 700).boundedTo(available.size()).expandedTo(minimum);
  const auto centred = [&](QSize size) {
    return QPoint((available.left() + available.right()) / 2 - (size.width() - 1) / 2,
                  (available.top() + available.bottom()) / 2 - (size.height() - 1) / 2);
  };
  struct Case
  {
    const char *name;
    QVariant stored;
    QSize size;
    std::optional<QPoint> position; // none: not checked
  };
  const Case cases[] = {
      {"none stored", QVariant(), usual, std::nullopt},
      {"too small", QRect(10, 10, minimum.width() - 1, minimum.height() - 1), usual, std::nullopt},
      {"too narrow", QRect(10, 10, minimum.width() - 1, 700), usual, std::nullopt},
      {"used as it is", QRect(available.topLeft(), stored), stored, available.topLeft()},
      {"on a display that is gone", QRect(available.right() + 5000, 40, stored.width(), stored.height()),
       stored, centred(stored)},
      {"larger than the screen", QRect(available.left(), available.top(), 5000, 4000), available.size(),
       available.topLeft()},
      {"hanging over an edge", QRect(available.right() - 100, available.top(), 900, 700),
       QSize(900, 700).boundedTo(available.size()), std::nullopt},
  };
  for (const Case &c : cases) {
    Settings::setValue(Settings::Gui::WindowGeometry, c.stored);
    MainWindow &w = window();
    EXPECT_EQ(w.size(), c.size) << c.name;
    EXPECT_EQ(w.minimumSize(), minimum) << c.name;
    EXPECT_TRUE(available.contains(w.frameGeometry())) << c.name;
    if (c.position) {
      EXPECT_EQ(w.geometry().topLeft(), *c.position) << c.name;
    }
  }
}

TEST_F(MainWindowTest, WithoutAccessibilityTrustNothingStarts)
{
  setMode(Settings::CoreMode::Server);
  SimulatedComputer::instance().setAccessibilityTrusted(false);
  MainWindow &w = window();
  w.startCore();
  EXPECT_EQ(m_modals->count("Allow Tolvane in System Settings > Privacy & Security > Accessibility"), 1);
  pumpFor(200);
  EXPECT_EQ(w.coreProcess().processState(), ProcessState::Stopped);
  EXPECT_EQ(m_log.count("running command: "), 0);
}

// The window's start actions follow the connection settings, whoever changes them: the page's
// mode and address commands, its save of the client settings and a client's connection; the
// page offers a start only for an address that is stored.
TEST_F(MainWindowTest, TheStartActionsFollowTheConnectionSettings)
{
  setMode(Settings::CoreMode::Server);
  Settings::setValue(Settings::Client::RecentRemoteHosts, QStringList{"alpha", "beta"});
  MainWindow &w = window();
  brimlock::gui::WorkspaceHost &page = *w.workspace();
  const auto published = [&](const char *key) {
    page.publish();
    return page.bridge()->state().value(QLatin1String(key));
  };
  EXPECT_EQ(w.startAction()->text(), "Start");
  EXPECT_TRUE(w.startAction()->isEnabled());
  EXPECT_TRUE(published("canStart").toBool());

  EXPECT_EQ(page.command(QStringLiteral("mode"), {{QStringLiteral("value"), QStringLiteral("client")}}),
            QString());
  EXPECT_EQ(w.coreProcess().mode(), Settings::CoreMode::Client);
  EXPECT_EQ(Settings::value(Settings::Core::CoreMode).toInt(), static_cast<int>(Settings::CoreMode::Client));
  EXPECT_EQ(w.startAction()->text(), "Connect");
  EXPECT_EQ(w.stopAction()->text(), "Disconnect");
  EXPECT_FALSE(w.startAction()->isEnabled());
  EXPECT_FALSE(published("canStart").toBool());

  EXPECT_EQ(page.command(QStringLiteral("host"), {{QStringLiteral("value"), QStringLiteral("gamma.local")}}),
            QString());
  EXPECT_EQ(Settings::value(Settings::Client::RemoteHost).toString(), "gamma.local");
  EXPECT_TRUE(w.startAction()->isEnabled());
  EXPECT_TRUE(published("canStart").toBool());

  // The client settings' save stores the address through the connection settings too.
  const QVariantMap emptied{
      {QStringLiteral("fields"), QVariantMap{{QStringLiteral("client/remoteHost"), ""}}}};
  EXPECT_EQ(
      page.command(QStringLiteral("saveConfiguration"),
                   {{QStringLiteral("scope"), QStringLiteral("client")}, {QStringLiteral("draft"), emptied}}),
      QString());
  EXPECT_FALSE(Settings::value(Settings::Client::RemoteHost).isValid());
  EXPECT_FALSE(w.startAction()->isEnabled());
  EXPECT_FALSE(published("canStart").toBool());
  EXPECT_EQ(page.command(QStringLiteral("host"), {{QStringLiteral("value"), QStringLiteral("gamma.local")}}),
            QString());

  w.coreConnectionStateChanged(ConnectionState::Connected);
  EXPECT_EQ(published("recentHosts").toStringList(), (QStringList{"gamma.local", "alpha", "beta"}));
  EXPECT_EQ(page.command(QStringLiteral("clearHistory"), {}), QString());
  EXPECT_TRUE(published("recentHosts").toStringList().isEmpty());
  EXPECT_EQ(published("host").toString(), "gamma.local");
}

// A server with a connected client, drawn into build/screenshots/ for people to look at.
TEST_F(MainWindowTest, ScreenshotOfAServerWithAConnectedClient)
{
  ASSERT_NO_FATAL_FAILURE(setUpDeskWithLaptop());
  MainWindow &w = window();
  w.open();
  w.startCore();
  ASSERT_TRUE(waitForConnection(ConnectionState::Listening));

  WirePeerProcess peer(m_port);
  connectClient(peer, "laptop");
  ASSERT_TRUE(waitFor([&] {
    return w.statusBarWidget()->statusText() ==
           QStringLiteral("Tolvane is connected, with 1 client(s): laptop");
  }));
  w.handleLogLine(QStringLiteral("[screenshot] the client laptop is connected"));
  // The page draws the published state in its own time: wait until it shows the client.
  EXPECT_TRUE(pageShows(w.workspace()->view()->page(), QStringLiteral("1 connected computer")));
  EXPECT_TRUE(saveScreenshot(w, QStringLiteral("main-window-server")));
}

// The menus' Preferences, About and Help and the window's other requests show their views of
// the page, which the window shows in place of the widget dialogs.
TEST_F(MainWindowTest, MenusAndRequestsShowTheirPageViews)
{
  struct Case
  {
    const char *name;
    std::function<void(MainWindow &)> open;
    const char *route;
    const char *shown;
  };
  const auto menuAction = [](const char *text) {
    return [text](MainWindow &w) {
      for (QAction *menu : w.menuBar()->actions()) {
        for (QAction *action : menu->menu()->actions()) {
          if (action->text() == QLatin1String(text)) {
            action->trigger();
            return;
          }
        }
      }
      ADD_FAILURE() << "no menu action " << text;
    };
  };
  const Case cases[] = {
      {"Edit > Preferences", menuAction("&Preferences"), "settings", "Regenerate certificate"},
      {"Help > About", menuAction("About Tolvane..."), "about",
       "Share a keyboard and mouse across your computers."},
      {"Help > View Help", menuAction("View &Help"), "help", "1. Choose the sharing computer"},
      {"fingerprint", [](MainWindow &w) { emit w.statusBarWidget()->requestShowMyFingerprints(); },
       "fingerprint", "This computer’s SHA-256 fingerprint"},
  };
  setMode(Settings::CoreMode::Server);
  MainWindow &w = window();
  w.open();
  QWebEnginePage *page = w.workspace()->view()->page();
  ASSERT_TRUE(pageShows(page, QStringLiteral("Not running")));
  for (const Case &c : cases) {
    c.open(w);
    EXPECT_EQ(w.route(), QLatin1String(c.route)) << c.name;
    EXPECT_TRUE(pageShows(page, QString::fromUtf8(c.shown))) << c.name;
    w.workspace()->setRoute(QStringLiteral("workspace"));
    EXPECT_TRUE(pageShows(page, QStringLiteral("Computer layout"))) << c.name;
  }
  EXPECT_TRUE(m_modals->seen().isEmpty()) << m_modals->seen().join('\n').toStdString();
}

} // namespace

namespace {

// A client the user chooses to add opens the layout page with its name, and no further client
// is asked about meanwhile.
TEST_F(MainWindowTest, AnUnknownClientTheUserAddsOpensTheLayoutPage)
{
  setMode(Settings::CoreMode::Server);
  Settings::setValue(Settings::Security::CheckPeers, false);
  ServerConfig layout(5, 3);
  int index = -1;
  ASSERT_TRUE(layout.fixNoServer(QStringLiteral("desk"), index));
  layout.commit();
  MainWindow &w = window();
  const auto reportClient = [&w](const char *name) {
    w.coreProcess().onCoreIpcMessageReceived(QStringLiteral("unrecognisedClient"), QString::fromLatin1(name));
  };
  m_modals->setAnswer([](QDialog *dialog) {
    auto *box = qobject_cast<QMessageBox *>(dialog);
    for (QAbstractButton *button : box->buttons()) {
      if (box->buttonRole(button) == QMessageBox::AcceptRole) {
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
      }
    }
  });
  reportClient("phone");
  ASSERT_EQ(m_modals->seen().size(), 1);
  EXPECT_TRUE(m_modals->seen().constFirst().contains("A new client called 'phone' wants to connect"));
  EXPECT_EQ(w.route(), "server");
  EXPECT_TRUE(w.isVisible());
  reportClient("watch");
  pumpFor(50);
  EXPECT_EQ(m_modals->seen().size(), 1);
}

TEST_F(MainWindowTest, MessagesWithTextFromPeersShowItAsText)
{
  setMode(Settings::CoreMode::Client);
  Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("<img src=x>"));
  MainWindow &w = window();
  w.show();
  bool checked = false;
  m_modals->setAnswer([&](QDialog *dialog) {
    if (auto *box = qobject_cast<QMessageBox *>(dialog); box != nullptr && box->checkBox() != nullptr) {
      box->checkBox()->setChecked(!checked);
      checked = true;
    }
    QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
  });

  w.handleMissingKeyboardLayouts(QStringLiteral("fr, <b>de</b>"));
  ASSERT_EQ(m_modals->seen().size(), 1);
  EXPECT_TRUE(m_modals->seen().constFirst().contains("<b>fr, &lt;b&gt;de&lt;/b&gt;</b>"));
  EXPECT_TRUE(Settings::value(Settings::Gui::IgnoreMissingKeyboardLayouts).toBool());
  w.handleMissingKeyboardLayouts(QStringLiteral("fr"));
  EXPECT_EQ(m_modals->seen().size(), 1);

  w.coreProcess().onCoreIpcMessageReceived(QStringLiteral("connectionRefused"),
                                           QStringLiteral("UnknownClient"));
  pumpFor(50);
  EXPECT_EQ(m_modals->seen().size(), 1);
  w.coreProcess().onCoreIpcMessageReceived(QStringLiteral("connectionRefused"),
                                           QStringLiteral("AlreadyConnected"));
  ASSERT_EQ(m_modals->seen().size(), 2);
  EXPECT_TRUE(m_modals->seen().constLast().startsWith("Tolvane Connection Error | "));
  EXPECT_TRUE(m_modals->seen().constLast().contains("'&lt;img src=x&gt;'"));
}

TEST_F(MainWindowTest, AStartFailureNamesTheConfigurationFileInServerMode)
{
  setMode(Settings::CoreMode::Server);
  MainWindow &w = window();
  w.coreProcessError(brimlock::gui::CoreProcess::Error::StartFailed);
  ASSERT_EQ(m_modals->seen().size(), 1);
  EXPECT_TRUE(m_modals->seen().constFirst().contains(
      "check you are able to read and write the server config file: " + Settings::serverConfigFile()));
  w.coreProcessError(brimlock::gui::CoreProcess::Error::AddressMissing);
  pumpFor(50);
  EXPECT_EQ(m_modals->seen().size(), 1);
}

TEST_F(MainWindowTest, TheLogKeepsTheCoresLatestLines)
{
  MainWindow &w = window();
  for (int i = 0; i < brimlock::gui::WorkspaceViewState::kMaxLogLines + 1; ++i) {
    w.handleLogLine(QStringLiteral("line %1").arg(i));
  }
  ASSERT_EQ(w.logLines().size(), brimlock::gui::WorkspaceViewState::kMaxLogLines);
  EXPECT_EQ(w.logLines().constFirst(), "line 1");
  EXPECT_EQ(w.logLines().constLast(),
            QStringLiteral("line %1").arg(brimlock::gui::WorkspaceViewState::kMaxLogLines));
}

TEST_F(MainWindowTest, WithoutASystemTrayClosingQuits)
{
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  Settings::setValue(Settings::Gui::CloseToTray, true);
  MainWindow &w = window();
  w.open();
  EXPECT_FALSE(w.maybeHideToTray());
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.trayMenu().icon().isVisible());
}

// "Hide after starting" hides the window only where a tray icon can bring it back.
TEST_F(MainWindowTest, HideAfterStartingHidesOnlyWithATray)
{
  Settings::setValue(Settings::Gui::Autohide, true);
  for (const bool tray : {false, true}) {
    SCOPED_TRACE(tray ? "with a tray" : "without a tray");
    brimlock::gui::setSystemTrayAvailableForTesting(tray);
    MainWindow &w = window();
    w.open();
    EXPECT_TRUE(waitFor([&] { return w.isVisible() != tray; }));
    pumpFor(50);
    EXPECT_EQ(w.isVisible(), !tray);
    m_window.reset();
  }
  brimlock::gui::setSystemTrayAvailableForTesting(std::nullopt);
}

TEST_F(MainWindowTest, TheAudioFeatureIsTheWindowsAndReachesThePage)
{
  MainWindow &w = window();
  brimlock::audio::AudioController *audio = w.audio();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->parent(), &w);
  brimlock::gui::WebBridge &bridge = *w.workspace()->bridge();
  w.workspace()->publish();
  EXPECT_EQ(bridge.state().value("audio").toMap(), audio->state());

  // A page command beginning with "audio" reaches the controller, and its code comes back.
  EXPECT_EQ(w.workspace()->command("audioConfigure", {{"mode", "headphones"}}), "");
  EXPECT_EQ(audio->state().value("mode"), "headphones");
  EXPECT_EQ(w.workspace()->command("audioConfigure", {{"mode", "loud"}}), "invalidMode");
  EXPECT_EQ(w.workspace()->command("audioNothing", {}), "unknownAudioCommand");

  // A change of the controller's own is published at once.
  EXPECT_EQ(audio->configure({{"mode", "speakerphone"}}), "");
  EXPECT_EQ(bridge.state().value("audio").toMap().value("mode"), "speakerphone");
}

TEST_F(MainWindowTest, RegeneratingTheCertificateInThePreferencesFirstEndsAudio)
{
  using brimlock::standin::SimulatedAudioSystem;
  SimulatedAudioSystem::reset();
  SimulatedAudioSystem::addDevice(SimulatedAudioSystem::microphone("mic", "Microphone"));
  SimulatedAudioSystem::setMicrophonePermission(brimlock::audio::sys::AVAuthorizationStatus::Authorized);
  Settings::setValue("internalConfig/audio/sourceId", "mic");

  MainWindow &w = window();
  const QString certificate = Settings::value(Settings::Security::Certificate).toString();
  const auto contents = [&certificate] {
    QFile file(certificate);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray before = contents();
  ASSERT_FALSE(before.isEmpty());
  brimlock::audio::AudioController &audio = *w.audio();
  ASSERT_EQ(audio.command("audioMonitorStart", {}), "");
  std::optional<QByteArray> whenAudioEnded;
  QObject::connect(&audio, &brimlock::audio::AudioController::changed, [&] {
    if (!whenAudioEnded && audio.state().value("status") == "idle") {
      whenAudioEnded = contents();
    }
  });

  bool regenerated = false;
  m_modals->setAnswer([&](QDialog *dialog) {
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
      QAbstractButton *yes = box->button(QMessageBox::Yes);
      QMetaObject::invokeMethod(yes != nullptr ? yes : box->button(QMessageBox::Ok), &QAbstractButton::click,
                                Qt::QueuedConnection);
      return;
    }
    auto *regenerate = dialog->findChild<QPushButton *>("btnTlsRegenCert");
    if (!regenerated && regenerate != nullptr) {
      regenerated = true;
      QMetaObject::invokeMethod(regenerate, &QAbstractButton::click, Qt::QueuedConnection);
      return;
    }
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
  });
  w.openSettingsDialog();

  EXPECT_TRUE(regenerated);
  EXPECT_EQ(audio.state().value("status"), "idle");
  EXPECT_EQ(audio.state().value("listening"), false);
  ASSERT_TRUE(whenAudioEnded.has_value());
  EXPECT_EQ(*whenAudioEnded, before);
  EXPECT_NE(contents(), before);
  SimulatedAudioSystem::reset();
}

} // namespace
