#include "gui/workspace/WebConfiguration.h"

#include "gui/workspace/SystemTray.h"
#include "gui/layout/ServerConfig.h"

#include "../GuiTestSupport.h"

#include <QSysInfo>

#include <gtest/gtest.h>

using brimlock::gui::WebConfiguration;

namespace {

class WebConfigurationTest : public GuiTest
{
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    Settings::setValue(Settings::Core::ComputerName, QStringLiteral("desk"));
  }

  static QVariantMap field(const QVariantMap &snapshot, const QString &key)
  {
    for (const QVariant &entry : snapshot.value("fields").toList()) {
      if (entry.toMap().value("key") == key) {
        return entry.toMap();
      }
    }
    return {};
  }
};

TEST_F(WebConfigurationTest, AnEmptyLayoutProposesThisComputerAtTheCentre)
{
  struct Case
  {
    int columns;
    int rows;
    int index;
  } cases[] = {{5, 3, 7}, {4, 4, 10}, {1, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns * 10 + c.rows);
    Settings::setValue(Settings::Server::GridWidth, c.columns);
    Settings::setValue(Settings::Server::GridHeight, c.rows);
    const QVariantMap snapshot = WebConfiguration::snapshot(ServerConfig(c.columns, c.rows));
    EXPECT_EQ(snapshot.value("needsInitialization"), true);
    const QVariantList computers = snapshot.value("computers").toList();
    ASSERT_EQ(computers.size(), 1);
    const QVariantMap local = computers.first().toMap();
    EXPECT_EQ(local.value("name"), "desk");
    EXPECT_EQ(local.value("local"), true);
    EXPECT_EQ(local.value("index"), c.index);
    EXPECT_EQ(local.value("modifiers"), QVariantList({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(local.value("corners"), QVariantList({false, false, false, false}));
    EXPECT_EQ(local.value("fixes"), QVariantList({false, false, false, false}));
    EXPECT_EQ(local.value("cornerSize"), 0);
    EXPECT_EQ(local.value("weakX11Focus"), false);
  }
}

TEST_F(WebConfigurationTest, NamedCellsKeepTheirPositionsAndLocalMeansServerOrThisName)
{
  ServerConfig layout(5, 3);
  layout.computers()[0] = Computer(QStringLiteral("laptop"));
  layout.computers()[0].markAsServer();
  layout.computers()[4] = Computer(QStringLiteral("desk"));
  layout.computers()[12] = Computer(QStringLiteral("Desk"));
  Hotkey hotkey;
  KeySequence sequence;
  sequence.appendKey(Qt::Key_L, Qt::ControlModifier);
  hotkey.setKeySequence(sequence);
  layout.hotkeys().append(hotkey);
  Action action;
  action.setType(static_cast<int>(Action::Type::switchInDirection));
  hotkey.addAction(action);
  layout.hotkeys().append(hotkey);

  const QVariantMap snapshot = WebConfiguration::snapshot(layout);
  EXPECT_EQ(snapshot.value("needsInitialization"), false);
  const QVariantList computers = snapshot.value("computers").toList();
  ASSERT_EQ(computers.size(), 3);
  EXPECT_EQ(computers.at(0).toMap().value("index"), 0);
  EXPECT_EQ(computers.at(0).toMap().value("local"), true);
  EXPECT_EQ(computers.at(1).toMap().value("index"), 4);
  EXPECT_EQ(computers.at(1).toMap().value("local"), true);
  EXPECT_EQ(computers.at(2).toMap().value("index"), 12);
  EXPECT_EQ(computers.at(2).toMap().value("local"), false);

  const QVariantList hotkeys = snapshot.value("hotkeys").toList();
  ASSERT_EQ(hotkeys.size(), 2);
  EXPECT_EQ(hotkeys.at(0).toMap().value("actions").toList().size(), 0);
  const QVariantMap record = hotkeys.at(1).toMap().value("actions").toList().first().toMap();
  EXPECT_EQ(record.size(), 11);
  EXPECT_EQ(record.value("type"), 4);
  EXPECT_EQ(snapshot.value("actionTypes").toList().size(), 11);
  EXPECT_EQ(snapshot.value("modifierChoices").toList().size(), 7);
  EXPECT_EQ(WebConfiguration::snapshot(layout), snapshot);
}

// A setting is offered only where it does something: closing to the tray and the tray icon's
// look where the desktop has a tray (without one closing quits), the version in the title where
// a window manager draws a title bar.
TEST_F(WebConfigurationTest, SettingsAreOfferedWhereTheyWork)
{
  const QStringList trayKeys{"gui/closeToTray", "gui/symbolicTrayIcon"};
  for (const bool tray : {false, true}) {
    SCOPED_TRACE(tray ? "with a tray" : "without a tray");
    brimlock::gui::setSystemTrayAvailableForTesting(tray);
    const QVariantMap snapshot = WebConfiguration::snapshot(ServerConfig(5, 3));
    for (const QString &key : trayKeys) {
      EXPECT_EQ(field(snapshot, key).isEmpty(), !tray) << key.toStdString();
    }
    // The offscreen windows of these tests have no frame.
    EXPECT_TRUE(field(snapshot, "gui/showVersionInTitle").isEmpty());
    EXPECT_FALSE(field(snapshot, "core/port").isEmpty());
  }
  brimlock::gui::setSystemTrayAvailableForTesting(std::nullopt);
}

TEST_F(WebConfigurationTest, FieldsCarryTheirValuesInTheFormOfTheirKind)
{
  QVariantMap snapshot = WebConfiguration::snapshot(ServerConfig(5, 3));
  const QVariantList fields = snapshot.value("fields").toList();
  // Without a tray or a window manager, the three settings that show on them are not offered.
  ASSERT_EQ(fields.size(), 42);
  EXPECT_EQ(brimlock::gui::configurationFields().size(), 45);
  for (const QVariant &entry : fields) {
    EXPECT_EQ(entry.toMap().size(), 11);
  }
  EXPECT_EQ(field(snapshot, "core/language").value("description"),
            QSysInfo::productType() == "macos"
                ? "Applies to the entire workspace and menu bar. Save to apply; your choice is remembered."
                : "Applies to the entire workspace. Save to apply; your choice is remembered.");
  EXPECT_EQ(field(snapshot, "core/language").value("value"), "");
  EXPECT_EQ(field(snapshot, "core/language").value("section"), "Language");
  EXPECT_EQ(field(snapshot, "server/enableClipboard").value("description"), "");
  EXPECT_EQ(field(snapshot, "server/switchDelay").value("section"), "Screen switching");
  EXPECT_EQ(field(snapshot, "client/xScrollScale").value("value").typeId(), QMetaType::Double);
  EXPECT_EQ(field(snapshot, "client/xScrollScale").value("value"), 1.0);
  EXPECT_EQ(field(snapshot, "server/heartbeat").value("value").typeId(), QMetaType::Int);
  EXPECT_EQ(field(snapshot, "server/heartbeat").value("value"), 5000);
  EXPECT_EQ(field(snapshot, "gui/enableUpdateCheck").value("default"), false);
  // A default in another letter case than its choice is published as the choice.
  EXPECT_EQ(field(snapshot, "log/level").value("default"), "INFO");
  EXPECT_EQ(field(snapshot, "security/keySize").value("value"), 2048);

  Settings::setValue(Settings::Server::Heartbeat, QStringLiteral("2.5"));
  Settings::setValue(Settings::Client::XScrollScale, QStringLiteral("1.5"));
  Settings::setValue(Settings::Security::KeySize, QStringLiteral("4096"));
  snapshot = WebConfiguration::snapshot(ServerConfig(5, 3));
  EXPECT_EQ(field(snapshot, "server/heartbeat").value("value"), 0);
  EXPECT_EQ(field(snapshot, "client/xScrollScale").value("value"), 1.5);
  EXPECT_EQ(field(snapshot, "security/keySize").value("value"), 4096);
  EXPECT_EQ(field(snapshot, "security/keySize").value("value").typeId(), QMetaType::Int);
  EXPECT_EQ(snapshot.value("writable"), true);
}

} // namespace
