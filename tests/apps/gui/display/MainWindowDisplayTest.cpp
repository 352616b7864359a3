#include "gui/workspace/WorkspaceHost.h"

#include "MainWindowFixture.h"
#include "PageScript.h"
#include "VirtualDisplay.h"
#include "XKeyboard.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using brimlock::core::ConnectionState;

namespace {

[[maybe_unused]] ::testing::Environment *const kDisplay =
    ::testing::AddGlobalTestEnvironment(new VirtualDisplay);

using MainWindowDisplayTest = MainWindowFixture;

// The program's window on an X display, with its built workspace page: the page's own controls
// reach the window through the real bridge and the window's answers come back to the page. The
// views along the way are drawn into build/screenshots/ for people to look at.
TEST_F(MainWindowDisplayTest, ThePageDrivesTheWindowThroughTheBridge)
{
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ASSERT_NO_FATAL_FAILURE(setUpDeskWithLaptop());
  MainWindow &w = window();
  w.open();
  QWebEnginePage *page = w.workspace()->view()->page();
  ASSERT_TRUE(pageShows(page, QStringLiteral("Not running")));

  // A refused rename: the window's answer comes back through the bridge into the page's banner,
  // and nothing is renamed.
  ASSERT_TRUE(clickButton(page, QStringLiteral("Edit computer name")));
  ASSERT_TRUE(fillField(page, QStringLiteral("Computer name"), QStringLiteral("my desk")));
  ASSERT_TRUE(clickButton(page, QStringLiteral("Save computer name")));
  EXPECT_TRUE(pageShows(page, QStringLiteral("Use 1–255 letters, numbers, dots, underscores or hyphens.")));
  EXPECT_EQ(Settings::value(Settings::Core::ComputerName).toString(), QStringLiteral("desk"));
  ASSERT_TRUE(clickButton(page, QStringLiteral("Cancel rename")));

  // The page's start button starts the core, and the page follows what the core reports.
  ASSERT_TRUE(clickButton(page, QStringLiteral("Start sharing")));
  ASSERT_TRUE(waitForConnection(ConnectionState::Listening));
  EXPECT_TRUE(listening(m_port));
  EXPECT_TRUE(pageShows(page, QStringLiteral("Waiting for computers")));

  WirePeerProcess peer(m_port);
  connectClient(peer, "laptop");
  EXPECT_TRUE(pageShows(page, QStringLiteral("1 connected computer")));
  // The network address notice belongs to an interface that is gone, not to this one.
  EXPECT_FALSE(pageText(page).contains(QStringLiteral("The configured network address is unavailable")));
  EXPECT_TRUE(saveScreenshot(w, QStringLiteral("gui-workspace")));

  ASSERT_TRUE(clickButton(page, QStringLiteral("Configure server")));
  EXPECT_TRUE(pageShows(page, QStringLiteral("Arrange computers, assign shortcuts, and fine-tune sharing.")));
  EXPECT_EQ(w.route(), QStringLiteral("server"));
  EXPECT_TRUE(pageShows(page, QStringLiteral("laptop")));
  EXPECT_TRUE(saveScreenshot(w, QStringLiteral("gui-layout-editor")));

  // The audio panel, through the workspace's compact panel: the window's audio controller
  // fills it.
  ASSERT_TRUE(clickButton(page, QStringLiteral("← Workspace")));
  ASSERT_TRUE(clickButton(page, QStringLiteral("Audio settings")));
  EXPECT_TRUE(waitFor([&] { return w.route() == QStringLiteral("audio"); }));
  EXPECT_TRUE(pageShows(page, QStringLiteral("Allow audio connections")));
  EXPECT_TRUE(saveScreenshot(w, QStringLiteral("gui-audio-panel")));
}

// A client's certificate is put to the person on the real window: the question names the
// client by the address its core reported, and the person's Alt+Y on the X keyboard (the
// dialog's Yes; No is the default) trusts it. The question is drawn into
// build/screenshots/gui-trust-client.png.
TEST_F(MainWindowDisplayTest, TheTrustQuestionNamesTheClientAndTakesThePersonsKeys)
{
  setMode(Settings::CoreMode::Server);
  MainWindow &w = window();
  w.open();
  XKeyboard keyboard;
  QString footer;
  bool pressed = false;
  m_modals->setAnswer([&](QDialog *dialog) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("footerLabel"))) {
      footer = label->text().trimmed();
    }
    EXPECT_TRUE(saveScreenshot(*dialog, QStringLiteral("gui-trust-client")));
    pressed = keyboard.press(dialog->winId(), QStringLiteral("alt+y"));
  });
  const QString fingerprint = QString(64, QLatin1Char('b'));
  w.coreProcess().onCoreIpcMessageReceived(QStringLiteral("peerAddress"), QStringLiteral("192.0.2.7"));
  w.coreProcess().onCoreIpcMessageReceived(QStringLiteral("peerFingerprint"), fingerprint);

  EXPECT_TRUE(pressed);
  EXPECT_EQ(footer, QStringLiteral("Trust the client at 192.0.2.7 and allow the connection?"));
  QFile trusted(Settings::tlsTrustedClientsDb());
  ASSERT_TRUE(trusted.open(QIODevice::ReadOnly));
  EXPECT_EQ(trusted.readAll(), "v2:sha256:" + fingerprint.toLatin1() + "\n");
}

} // namespace
