// The server layout in memory and in the settings: placing computers in the
// grid, and the commit and recall of a layout with every option and action.
#include "gui/layout/ServerConfig.h"

#include "LayoutFixture.h"
#include "RichLayout.h"

#include <QFile>
#include <QSettings>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using ServerLayout = LayoutFixture;

// The settings file as stored now.
QByteArray storedText()
{
  Settings::save(false);
  QFile file(Settings::settingsFile());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The cell indexes that successive placements fill, server at `server`
// (none when negative) in a 5 by 3 grid with the given cells taken.
std::vector<int> placements(int server, const std::vector<int> &taken, int count)
{
  ComputerList cells(5);
  cells.fill(Computer(), 15);
  if (server >= 0) {
    cells[server] = Computer("server");
    cells[server].markAsServer();
  }
  for (const int index : taken) {
    cells[index].setName("taken");
  }
  std::vector<int> filled;
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("c%1").arg(i);
    cells.addComputerByPriority(Computer(name));
    for (int index = 0; index < cells.size(); ++index) {
      if (cells.at(index).name() == name) {
        filled.push_back(index);
      }
    }
  }
  return filled;
}

TEST_F(ServerLayout, NewComputersGoNextToTheServerFirst)
{
  const struct
  {
    const char *m_label;
    int m_server;
    std::vector<int> m_taken;
    int m_count;
    std::vector<int> m_filled;
  } cases[] = {
      {"no server: first free cells", -1, {1}, 3, {0, 2, 3}},
      {"middle cell: sides, then diagonals, then the first free",
       7,
       {},
       10,
       {6, 8, 2, 12, 1, 3, 13, 11, 0, 4}},
      {"first column of the middle row", 5, {}, 6, {6, 0, 10, 1, 11, 2}},
      {"last cell", 14, {13}, 3, {9, 8, 0}},
      {"a full grid takes nothing", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 1, {}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(placements(c.m_server, c.m_taken, c.m_count), c.m_filled) << c.m_label;
  }
}

TEST_F(ServerLayout, NeighbourIndexesStopAtTheGridEdges)
{
  ServerConfig config = layout(5, 3, {{4, "a"}, {5, "b"}, {7, "c"}, {14, "d"}});
  EXPECT_EQ(config.adjacentComputerIndex(4, 1, 0), -1);
  EXPECT_EQ(config.adjacentComputerIndex(5, -1, 0), -1);
  EXPECT_EQ(config.adjacentComputerIndex(7, 0, 1), 12);
  EXPECT_EQ(config.adjacentComputerIndex(7, 0, -1), 2);
  EXPECT_EQ(config.adjacentComputerIndex(14, 0, 1), -1);
  EXPECT_EQ(config.adjacentComputerIndex(12, 0, -1), -1) << "a free cell has no neighbours";
}

TEST_F(ServerLayout, CountsAndLookupsSeeOnlyOccupiedCellsByExactName)
{
  ServerConfig config = layout(5, 3, {});
  EXPECT_EQ(config.numComputers(), 0);
  EXPECT_FALSE(config.isFull());
  EXPECT_FALSE(config.computerExists(QString()));

  config.computers()[3].setName("Desk");
  EXPECT_EQ(config.numComputers(), 1);
  EXPECT_TRUE(config.computerExists("Desk"));
  EXPECT_FALSE(config.computerExists("desk"));
  int index = -1;
  EXPECT_TRUE(config.findComputerName("Desk", index));
  EXPECT_EQ(index, 3);
}

TEST_F(ServerLayout, AddingAClientPlacesTheServerInTheMiddleWhenItIsMissing)
{
  Settings::setValue(Settings::Core::ComputerName, "studio");
  ServerConfig config = layout(5, 3, {});
  config.addClient("laptop");
  EXPECT_EQ(config.computers().at(7).name(), QStringLiteral("studio"));
  EXPECT_TRUE(config.computers().at(7).isServer());
  EXPECT_EQ(config.computers().at(6).name(), QStringLiteral("laptop"));

  ServerConfig named = layout(5, 3, {{0, "studio"}});
  named.addClient("laptop");
  EXPECT_TRUE(named.computers().at(0).isServer());
  EXPECT_EQ(named.computers().at(1).name(), QStringLiteral("laptop"));
  EXPECT_TRUE(named.computers().at(7).isNull());
}

TEST_F(ServerLayout, ARichLayoutComesBackEqualFromTheSettings)
{
  const ServerConfig original = richLayout();
  ServerConfig committed = original;
  committed.commit();

  const ServerConfig recalled(5, 3);
  EXPECT_TRUE(recalled == original);
  ASSERT_EQ(recalled.hotkeys().size(), 3);
  EXPECT_EQ(recalled.hotkeys().at(0).actions().size(), 11);
  EXPECT_EQ(recalled.computers().at(8).aliases(), QStringList({"notebook", "lap"}));
  EXPECT_EQ(recalled.computers().at(8).modifier(Computer::Alt), static_cast<int>(Computer::None));
  EXPECT_TRUE(recalled.computers().at(7).isServer());
  EXPECT_FALSE(recalled.computers().at(8).isServer());

  EXPECT_EQ(Settings::value("computer_laptop/modifierAlt").toString(), QStringLiteral("none"));
  EXPECT_EQ(Settings::value("computer_laptop/switchCornerSize").toInt(), 12);
  EXPECT_EQ(Settings::value("computer_laptop/name").toString(), QStringLiteral("laptop"));
}

TEST_F(ServerLayout, CommittingKeepsOtherKeysOfTheGroupAndDropsRemovedHotkeys)
{
  Settings::setValue("internalConfig/audio/mode", "headphones");
  ServerConfig config = richLayout();
  config.commit();
  config.hotkeys().clear();
  config.computers()[2].setName(QString());
  config.commit();

  EXPECT_EQ(Settings::value("internalConfig/audio/mode").toString(), QStringLiteral("headphones"));
  const ServerConfig recalled(5, 3);
  EXPECT_TRUE(recalled.hotkeys().isEmpty());
  EXPECT_TRUE(recalled.computers().at(2).isNull());
  EXPECT_TRUE(recalled == config);
}

TEST_F(ServerLayout, ARenamedServerCellRenamesTheLocalComputer)
{
  ServerConfig config = richLayout();
  config.computers()[7].setName("atelier");
  config.commit();
  EXPECT_EQ(Settings::value(Settings::Core::ComputerName).toString(), QStringLiteral("atelier"));

  Settings::setValue(Settings::Core::ComputerName, "workshop");
  config.updateServerName();
  EXPECT_EQ(config.computers().at(7).name(), QStringLiteral("workshop"));
  EXPECT_EQ(config.computers().at(8).name(), QStringLiteral("laptop"));
}

// A new name for this computer reaches the actions that named it: a hotkey that switched to the
// old name would otherwise name no computer, and the core would refuse the whole configuration.
TEST_F(ServerLayout, RenamingThisComputerRenamesItInEveryAction)
{
  ServerConfig config = richLayout();
  Hotkey toServer;
  toServer.setKeySequence(storedKeys({Qt::ControlModifier, Qt::Key_F2}));
  Action switchTo;
  switchTo.setType(static_cast<int>(Action::Type::switchToScreen));
  switchTo.setSwitchComputerName("studio");
  toServer.addAction(switchTo);
  Action keystroke;
  keystroke.setType(static_cast<int>(Action::Type::keystroke));
  keystroke.setKeySequence(storedKeys({Qt::Key_A}));
  keystroke.setHaveComputers(true);
  keystroke.addComputer("studio");
  keystroke.addComputer("laptop");
  toServer.addAction(keystroke);
  config.hotkeys().append(toServer);
  const QList<Hotkey> before = config.hotkeys();

  Settings::setValue(Settings::Core::ComputerName, "workshop");
  config.updateServerName();
  const Hotkey &renamed = config.hotkeys().constLast();
  EXPECT_EQ(renamed.actions().at(0).switchComputerName(), QStringLiteral("workshop"));
  EXPECT_EQ(renamed.actions().at(1).typeComputerNames(), QStringList({"workshop", "laptop"}));
  // The rich layout's own hotkey names only other computers and stays as it was.
  EXPECT_EQ(config.hotkeys().constFirst(), before.constFirst());
  EXPECT_TRUE(config.textProblem().isEmpty()) << config.textProblem().toStdString();
  QString text;
  QTextStream out(&text);
  out << config;
  out.flush();
  EXPECT_TRUE(text.contains("switchToScreen(workshop)")) << text.toStdString();
  EXPECT_FALSE(text.contains("studio")) << text.toStdString();

  // The same name again changes nothing.
  const QList<Hotkey> after = config.hotkeys();
  config.updateServerName();
  EXPECT_EQ(config.hotkeys(), after);
}

TEST_F(ServerLayout, TheGridFollowsTheStoredSizeAndRefusesUnusableSizes)
{
  const struct
  {
    QVariant m_width;
    QVariant m_height;
    int m_columns;
    int m_rows;
  } cases[] = {
      {4, 2, 4, 2}, {0, 3, 5, 3}, {-2, 1, 5, 1}, {"wide", 2, 5, 2}, {100000, 100000, 5, 3},
  };
  for (const auto &c : cases) {
    Settings::setValue(Settings::Server::GridWidth, c.m_width);
    Settings::setValue(Settings::Server::GridHeight, c.m_height);
    const ServerConfig config(5, 3);
    EXPECT_EQ(config.numColumns(), c.m_columns) << c.m_width.toString().toStdString();
    EXPECT_EQ(config.numRows(), c.m_rows);
    EXPECT_EQ(config.computers().numColumns(), c.m_columns) << "the list's rows end where the grid's do";
    EXPECT_EQ(config.computers().size(), c.m_columns * c.m_rows);
  }
}

TEST_F(ServerLayout, StoredActionsOutsideTheirRangesAreRefused)
{
  ServerConfig config = layout(5, 3, {{0, "desk"}});
  Hotkey hotkey;
  hotkey.setKeySequence(keys({Qt::Key_F2}));
  Action action;
  action.setType(static_cast<int>(Action::Type::switchToNextScreen));
  hotkey.addAction(action);
  config.hotkeys().append(hotkey);
  config.commit();

  const struct
  {
    const char *m_key;
    QVariant m_value;
    bool m_kept;
  } cases[] = {
      {"type", 10, true},
      {"type", 11, false},
      {"type", -1, false},
      {"switchInDirection", 3, true},
      {"switchInDirection", 4, false},
      {"lockCursorToScreen", 2, true},
      {"lockCursorToScreen", 3, false},
  };
  QSettingsProxy &proxy = Settings::proxy();
  for (const auto &c : cases) {
    proxy.setValue(QStringLiteral("internalConfig/hotkeys/1/actions/1/%1").arg(QLatin1String(c.m_key)),
                   c.m_value);
    proxy.sync();
    const ServerConfig recalled(5, 3);
    ASSERT_EQ(recalled.hotkeys().size(), 1);
    EXPECT_EQ(recalled.hotkeys().at(0).actions().size(), c.m_kept ? 1 : 0)
        << c.m_key << " = " << c.m_value.toString().toStdString();
    config.commit();
  }
}

TEST_F(ServerLayout, StoredArraysLongerThanTheGridOrImplausiblyLongAreCut)
{
  QSettingsProxy &proxy = Settings::proxy();
  proxy.setValue("internalConfig/screens/size", 16);
  proxy.setValue("internalConfig/screens/16/name", "beyond");
  proxy.setValue("internalConfig/screens/1/name", "first");
  proxy.setValue("internalConfig/hotkeys/size", 2000000000);
  proxy.setValue("internalConfig/hotkeys/1/keys/size", 2000000000);
  proxy.sync();

  const ServerConfig recalled(5, 3);
  EXPECT_EQ(recalled.computers().size(), 15);
  EXPECT_EQ(recalled.computers().at(0).name(), QStringLiteral("first"));
  EXPECT_FALSE(recalled.computerExists("beyond"));
  EXPECT_EQ(recalled.hotkeys().size(), 1000);
  EXPECT_EQ(recalled.hotkeys().at(0).keySequence().sequence().size(), 1000);
}

TEST_F(ServerLayout, UnknownModifierTextsLoadAsUnknownAndAreWrittenEmpty)
{
  ServerConfig config = layout(5, 3, {{0, "desk"}});
  config.commit();
  Settings::setValue("computer_desk/modifierShift", "hyper");
  Settings::setValue("computer_desk/modifierCtrl", "ALT");
  const ServerConfig recalled(5, 3);
  EXPECT_EQ(recalled.computers().at(0).modifier(Computer::Shift), -1);
  EXPECT_EQ(recalled.computers().at(0).modifier(Computer::Ctrl), static_cast<int>(Computer::Alt));
  EXPECT_EQ(Computer::modifierToText(-1), QString());

  ServerConfig written = recalled;
  written.commit();
  EXPECT_EQ(Settings::value("computer_desk/modifierShift").toString(), QString());
}

// The layout's save is the one writer of a computer's record, and it stores a record whole or not
// at all: a name the core would refuse, a name or alias given twice, or a value out of range
// refuses the whole layout, and nothing is written.
TEST_F(ServerLayout, TheSaveRefusesABadRecordWholeAndWritesNothing)
{
  ServerConfig committed = richLayout();
  ASSERT_FALSE(committed.commit());
  const QByteArray before = storedText();
  const struct
  {
    const char *m_case;
    std::function<void(ComputerList &)> m_edit;
    RecordFault m_fault;
    QString m_subject;
  } cases[] = {
      {"a blank in a name", [](ComputerList &c) { c[8].setName("lap top"); }, RecordFault::InvalidName,
       "lap top"},
      {"a Mac's name", [](ComputerList &c) { c[8].setName(QString::fromUtf8("Jane\u2019s Mac")); },
       RecordFault::InvalidName, QString::fromUtf8("Jane\u2019s Mac")},
      {"a name over 255", [](ComputerList &c) { c[2].setName(QString(256, 'n')); }, RecordFault::InvalidName,
       QString(256, 'n')},
      {"an alias with a slash", [](ComputerList &c) { c[8].aliases().append("a/b"); },
       RecordFault::InvalidName, "a/b"},
      {"a placeholder", [](ComputerList &c) { c[8].aliases().append("%1"); }, RecordFault::InvalidName, "%1"},
      {"two computers of one name", [](ComputerList &c) { c[0] = Computer("laptop"); },
       RecordFault::DuplicateName, "laptop"},
      {"an alias naming another computer", [](ComputerList &c) { c[8].aliases().append("tablet-2.local"); },
       RecordFault::DuplicateName, "tablet-2.local"},
      {"an alias naming its own computer", [](ComputerList &c) { c[8].aliases().append("laptop"); },
       RecordFault::DuplicateName, "laptop"},
      // The core compares names without regard to case: to it these name one computer twice.
      {"two names in other letters", [](ComputerList &c) { c[0] = Computer("LAPTOP"); },
       RecordFault::DuplicateName, "laptop"},
      {"an alias naming its own computer in other letters",
       [](ComputerList &c) { c[8].aliases().append("Laptop"); }, RecordFault::DuplicateName, "Laptop"},
      {"an alias twice",
       [](ComputerList &c) {
         c[2].aliases() = QStringList({"pad", "pad"});
       },
       RecordFault::DuplicateName, "pad"},
      {"modifier 7", [](ComputerList &c) { c[8].setModifier(Computer::Alt, 7); },
       RecordFault::ModifierOutOfRange, "laptop"},
      {"modifier -2", [](ComputerList &c) { c[2].setModifier(Computer::Shift, -2); },
       RecordFault::ModifierOutOfRange, "tablet-2.local"},
      {"corner size 1000", [](ComputerList &c) { c[8].setSwitchCornerSize(1000); },
       RecordFault::CornerSizeOutOfRange, "laptop"},
      {"corner size -1", [](ComputerList &c) { c[7].setSwitchCornerSize(-1); },
       RecordFault::CornerSizeOutOfRange, "renamed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.m_case);
    ServerConfig edited = committed;
    edited.computers()[7].setName("renamed");
    edited.hotkeys().clear();
    c.m_edit(edited.computers());
    const ServerConfig beforeCommit = edited;
    const RecordRefusal refusal = edited.commit();
    EXPECT_EQ(refusal.fault, c.m_fault);
    EXPECT_EQ(refusal.subject, c.m_subject);
    EXPECT_FALSE(recordRefusalText(refusal).isEmpty());
    EXPECT_EQ(storedText(), before) << "not the renamed server, the hotkeys nor any record";
    EXPECT_TRUE(edited == beforeCommit);
  }
  EXPECT_TRUE(ServerConfig(5, 3) == committed);
}

TEST_F(ServerLayout, TheSaveTakesTheEdgesOfEveryRule)
{
  ServerConfig config = richLayout();
  Computer &laptop = config.computers()[8];
  laptop.setSwitchCornerSize(Computer::kMaxSwitchCornerSize);
  laptop.setModifier(Computer::Meta, -1);
  laptop.aliases() = QStringList({"lap_top-2.local", QString(255, 'x')});
  EXPECT_FALSE(config.commit());
  EXPECT_TRUE(ServerConfig(5, 3) == config);
}

// The weak-focus choice is a key of the record like the others, stored by the same save; a record
// that never held one is left without, as the core's default stands for it.
TEST_F(ServerLayout, TheWeakFocusChoiceIsStoredByTheSaveOnceGiven)
{
  ServerConfig config = richLayout();
  ASSERT_FALSE(config.commit());
  QSettings file(Settings::settingsFile(), QSettings::IniFormat);
  EXPECT_FALSE(file.contains("computer_laptop/weakX11Focus"));
  EXPECT_FALSE(ServerConfig(5, 3).computers().at(8).weakX11Focus().has_value());

  config.computers()[8].setWeakX11Focus(true);
  config.computers()[2].setWeakX11Focus(false);
  ASSERT_FALSE(config.commit());
  file.sync();
  EXPECT_EQ(file.value("computer_laptop/weakX11Focus").toString(), "true");
  EXPECT_EQ(file.value("computer_tablet-2.local/weakX11Focus").toString(), "false");
  EXPECT_FALSE(file.contains("computer_studio/weakX11Focus"));
  const ServerConfig recalled(5, 3);
  EXPECT_EQ(recalled.computers().at(8).weakX11Focus(), std::optional<bool>(true));
  EXPECT_TRUE(recalled == config);
}

// The save removes the records of computers the layout no longer holds (and any other group that
// is not the settings store's own), and keeps the audio feature's keys in the layout's group.
TEST_F(ServerLayout, TheSaveRemovesTheRecordsOfComputersNoLongerInTheLayout)
{
  Settings::setValue("internalConfig/audio/mode", "headphones");
  ServerConfig config = richLayout();
  ASSERT_FALSE(config.commit());
  Settings::setValue("stray/key", 1);
  config.computers()[8].setName("desk");
  config.computers()[2].setName(QString());
  ASSERT_FALSE(config.commit());

  QSettings file(Settings::settingsFile(), QSettings::IniFormat);
  const QStringList groups = file.childGroups();
  EXPECT_TRUE(groups.contains("computer_desk"));
  EXPECT_TRUE(groups.contains("computer_studio"));
  EXPECT_FALSE(groups.contains("computer_laptop"));
  EXPECT_FALSE(groups.contains("computer_tablet-2.local"));
  EXPECT_FALSE(groups.contains("stray"));
  EXPECT_EQ(file.value("computer_desk/switchCornerSize").toInt(), 12);
  EXPECT_EQ(file.value("internalConfig/audio/mode").toString(), "headphones");
}

} // namespace
