// The tray icon's menu on its own: its items, the information lines brought up to date when it
// opens, and its requests.
#include "gui/shell/TrayMenu.h"
#include "gui/control/CoreProcess.h"
#include "gui/layout/ServerConfig.h"
#include "gui/workspace/SystemTray.h"

#include "GuiTestSupport.h"
#include "standin/SimulatedComputer.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using brimlock::core::ConnectionState;
using brimlock::core::ProcessState;
using brimlock::gui::CoreProcess;
using brimlock::gui::TrayMenu;
using brimlock::standin::SimulatedComputer;

namespace {

// A menu over the window's actions and an idle core controller; the computer is "desk".
class TrayMenuTest : public GuiTest
{
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    SimulatedComputer::instance().reset();
    Settings::setValue(Settings::Core::ComputerName, QStringLiteral("desk"));
    m_layout = std::make_unique<ServerConfig>(5, 3);
    m_core = std::make_unique<CoreProcess>(*m_layout, m_settings.path("no-core"));
    for (const char *text : {"Open", "Start", "Restart", "Stop", "Preferences", "About"}) {
      m_actions.push_back(std::make_unique<QAction>(QString::fromLatin1(text)));
    }
  }
  void TearDown() override
  {
    m_actions.clear();
    m_core.reset();
    m_layout.reset();
    SimulatedComputer::instance().reset();
    brimlock::gui::setSystemTrayAvailableForTesting(std::nullopt);
    GuiTest::TearDown();
  }

  std::unique_ptr<TrayMenu> makeMenu()
  {
    return std::make_unique<TrayMenu>(*m_core,
                                      TrayMenu::Actions{m_actions[0].get(), m_actions[1].get(),
                                                        m_actions[2].get(), m_actions[3].get(),
                                                        m_actions[4].get(), m_actions[5].get()},
                                      QStringLiteral("app.tolvane.Tolvane"));
  }

  static QStringList texts(const QMenu &menu)
  {
    QStringList list;
    for (const QAction *action : menu.actions()) {
      list.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    return list;
  }

  std::unique_ptr<ServerConfig> m_layout;
  std::unique_ptr<CoreProcess> m_core;
  // The window's actions, in the order of TrayMenu::Actions.
  std::vector<std::unique_ptr<QAction>> m_actions;
};

// The state word of the status line for each state the core controller can be in.
TEST_F(TrayMenuTest, StatusWordTable)
{
  struct Case
  {
    ProcessState process;
    ConnectionState connection;
    const char *word;
  };
  const Case cases[] = {
      {ProcessState::Stopped, ConnectionState::Disconnected, "Stopped"},
      {ProcessState::Stopped, ConnectionState::Connected, "Stopped"},
      {ProcessState::Started, ConnectionState::Connected, "Connected"},
      {ProcessState::Started, ConnectionState::Listening, "Running · waiting for connection"},
      {ProcessState::Started, ConnectionState::Connecting, "Running · waiting for connection"},
      {ProcessState::Started, ConnectionState::Disconnected, "Running · waiting for connection"},
      {ProcessState::Starting, ConnectionState::Connecting, "Starting / stopping"},
      {ProcessState::Stopping, ConnectionState::Connected, "Starting / stopping"},
      {ProcessState::RetryPending, ConnectionState::Disconnected, "Starting / stopping"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TrayMenu::stateText(c.process, c.connection), QString::fromUtf8(c.word))
        << static_cast<int>(c.process) << " " << static_cast<int>(c.connection);
  }
}

// The menu from top to bottom, its lines as they stand when it is made.
TEST_F(TrayMenuTest, TheMenuListsItsLinesAndTheWindowsActions)
{
  SimulatedComputer::instance().setAccessibilityTrusted(false);
  const std::unique_ptr<TrayMenu> tray = makeMenu();
  EXPECT_EQ(texts(tray->menu()),
            (QStringList{"Tolvane 1.0.1", "Status: Stopped", "Computer: desk", "TLS encryption: Enabled",
                         "Accessibility: Not authorized", "Grant Accessibility Access…", "--", "Open",
                         "Start", "Restart", "Stop", "--", "Preferences", "About", "--", "&Quit"}));
  QStringList enabled;
  for (const QAction *action : tray->menu().actions()) {
    if (!action->isSeparator() && action->isEnabled()) {
      enabled.append(action->text());
    }
  }
  EXPECT_EQ(enabled, (QStringList{"Grant Accessibility Access…", "Open", "Start", "Restart", "Stop",
                                  "Preferences", "About", "&Quit"}));
  EXPECT_EQ(tray->icon().contextMenu(), &tray->menu());
}

// The lines follow the settings and the accessibility permission when the menu opens again.
TEST_F(TrayMenuTest, TheLinesAreBroughtUpToDateWhenTheMenuOpens)
{
  SimulatedComputer::instance().setAccessibilityTrusted(false);
  const std::unique_ptr<TrayMenu> tray = makeMenu();
  SimulatedComputer::instance().setAccessibilityTrusted(true);
  Settings::setValue(Settings::Core::ComputerName, QStringLiteral("laptop"));
  Settings::setValue(Settings::Security::TlsEnabled, false);
  EXPECT_TRUE(texts(tray->menu()).contains("Computer: desk"));

  emit tray->menu().aboutToShow();
  const QStringList lines = texts(tray->menu()).mid(1, 5);
  EXPECT_EQ(lines, (QStringList{"Status: Stopped", "Computer: laptop", "TLS encryption: Disabled",
                                "Accessibility: Authorized", "Accessibility Settings…"}));
}

TEST_F(TrayMenuTest, TheMenusOwnItemsAskTheWindow)
{
  const std::unique_ptr<TrayMenu> tray = makeMenu();
  QSignalSpy permissions(tray.get(), &TrayMenu::permissionsRequested);
  QSignalSpy quit(tray.get(), &TrayMenu::quitRequested);
  const QList<QAction *> actions = tray->menu().actions();
  actions.at(5)->trigger();
  EXPECT_EQ(permissions.count(), 1);
  EXPECT_EQ(quit.count(), 0);
  actions.constLast()->trigger();
  EXPECT_EQ(quit.count(), 1);
  EXPECT_EQ(permissions.count(), 1);
}

TEST_F(TrayMenuTest, TheIconIsShownOnlyWithASystemTray)
{
  for (const bool available : {false, true}) {
    brimlock::gui::setSystemTrayAvailableForTesting(available);
    EXPECT_EQ(makeMenu()->icon().isVisible(), available) << available;
  }
}

} // namespace
