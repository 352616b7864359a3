#include "IniReader.h"
#include "SettingsFixture.h"

#include "settings/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QSysInfo>

namespace {

// A file as older versions wrote it: per-computer groups named "screen_",
// scalar options under "internalConfig", the old computer-name key, an old
// per-computer array with damaged elements, a bad log level, a foreign group
// and invalid values.
const QByteArray kOldStyleFile = R"([General]
toplevel=kept

[core]
screenName=Old Box!
port=24801
staleKey=1

[log]
level=loud

[gui]
closeToTray=false
windowGeometry=@Rect(0 0 10 10)
unknownGui=x

[server]
gridWidth=9
heartbeat=@Invalid()

[internalConfig]
numRows=4
numColumns=6
protocol=1
clipboardSharingSize=3072
hasHeartbeat=true
switchCorner=true
hotkeys\size=0
screens\size=99999999
screens\1\name=alpha
screens\1\switchCornerSize=5
screens\1\fixArray\size=2
screens\1\fixArray\1\fix=true
screens\1\fixArray\2\fix=false
screens\1\switchCornerArray\size=4
screens\1\switchCornerArray\1\switchCorner=false
screens\1\switchCornerArray\2\switchCorner=true
screens\1\switchCornerArray\3\switchCorner=false
screens\1\switchCornerArray\4\switchCorner=true
screens\1\modifierArray\size=6
screens\1\modifierArray\1\modifier=-1
screens\1\modifierArray\2\modifier=2
screens\1\modifierArray\3\modifier=-1
screens\1\modifierArray\4\modifier=6
screens\1\modifierArray\5\modifier=9
screens\1\modifierArray\6\modifier=-1
screens\1\aliasArray\size=3
screens\1\aliasArray\1\alias=a1
screens\1\aliasArray\2\alias=a2
screens\1\aliasArray\3\alias=a1
screens\2\switchCornerSize=3
screens\3\name=big_screen_1

[screen_beta]
name=beta
modifierAlt=ctrl

[computer_big_screen_1]
name=big_screen_1
switchCornerSize=7

[computer_alpha]
modifierCtrl=meta

[foreign]
thing=1
empty=@Invalid()
)";

// What the first opening must leave on disk.
const QByteArray kUpgradedFile = R"([General]
toplevel=kept

[computer_alpha]
aliases=a1, a2
halfDuplexCapsLock=true
halfDuplexNumLock=false
halfDuplexScrollLock=false
modifierAlt=alt
modifierAltGr=altgr
modifierCtrl=meta
modifierMeta=none
modifierShift=shift
modifierSuper=
name=alpha
switchCornerBottomLeft=false
switchCornerBottomRight=true
switchCornerSize=5
switchCornerTopLeft=false
switchCornerTopRight=true
xtestIsXineramaUnaware=false

[computer_beta]
modifierAlt=ctrl
name=beta

[computer_big_screen_1]
halfDuplexCapsLock=false
halfDuplexNumLock=false
halfDuplexScrollLock=false
modifierAlt=alt
modifierAltGr=altgr
modifierCtrl=ctrl
modifierMeta=meta
modifierShift=shift
modifierSuper=super
name=big_screen_1
switchCornerBottomLeft=false
switchCornerBottomRight=false
switchCornerSize=7
switchCornerTopLeft=false
switchCornerTopRight=false
xtestIsXineramaUnaware=false

[core]
computerName=Old_Box
port=24801

[foreign]
thing=1

[gui]
closeToTray=false

[internalConfig]
hotkeys\size=0
screens\size=99999999
screens\1\name=alpha
screens\1\switchCornerSize=5
screens\1\fixArray\size=2
screens\1\fixArray\1\fix=true
screens\1\fixArray\2\fix=false
screens\1\switchCornerArray\size=4
screens\1\switchCornerArray\1\switchCorner=false
screens\1\switchCornerArray\2\switchCorner=true
screens\1\switchCornerArray\3\switchCorner=false
screens\1\switchCornerArray\4\switchCorner=true
screens\1\modifierArray\size=6
screens\1\modifierArray\1\modifier=-1
screens\1\modifierArray\2\modifier=2
screens\1\modifierArray\3\modifier=-1
screens\1\modifierArray\4\modifier=6
screens\1\modifierArray\5\modifier=9
screens\1\modifierArray\6\modifier=-1
screens\1\aliasArray\size=3
screens\1\aliasArray\1\alias=a1
screens\1\aliasArray\2\alias=a2
screens\1\aliasArray\3\alias=a1
screens\2\switchCornerSize=3
screens\3\name=big_screen_1

[log]
level=Info

[server]
clipboardSize=3
enableHeartbeat=true
gridHeight=4
gridWidth=9
protocol=quillet
)";

class SettingsUpkeep : public SettingsFixture
{
protected:
  // Opens a new settings file holding the text, as the first file of a new
  // process, and returns what reached the disk.
  QMap<QString, QString> openFile(const QByteArray &text)
  {
    const QString file = path(QStringLiteral("files/%1.conf").arg(++m_files));
    writeFile(file, text);
    restart();
    Settings::setSettingsFile(file);
    return readIniFile(file);
  }

private:
  int m_files = 0;
};

TEST_F(SettingsUpkeep, UpgradesAndCleansAnOldFileThenLeavesItAlone)
{
  writeFile(defaultSettingsFile(), kOldStyleFile);

  EXPECT_EQ(Settings::settingsFile(), defaultSettingsFile());
  EXPECT_EQ(readIniFile(defaultSettingsFile()), parseIni(kUpgradedFile));

  const QByteArray upgraded = readFile(defaultSettingsFile());
  restart();
  EXPECT_EQ(Settings::value(Settings::Core::ComputerName).toString(), QStringLiteral("Old_Box"));
  EXPECT_EQ(readFile(defaultSettingsFile()), upgraded);
}

TEST_F(SettingsUpkeep, MigratesOnlyTheTwoOldDialectNumbers)
{
  const struct
  {
    QByteArray file;
    const char *protocol; // nullptr: absent
  } cases[] = {
      {"[internalConfig]\nprotocol=1\n", "quillet"},
      {"[internalConfig]\nprotocol=0\n", "halvern"},
      {"[internalConfig]\nprotocol=7\n", nullptr},
      {"[internalConfig]\nprotocol=-1\n", nullptr},
      {"[internalConfig]\nprotocol=0\n[server]\nprotocol=quillet\n", "quillet"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const QMap<QString, QString> stored = openFile(c.file);
    EXPECT_FALSE(stored.contains(QStringLiteral("internalConfig/protocol")));
    if (c.protocol == nullptr) {
      EXPECT_FALSE(stored.contains(QStringLiteral("server/protocol")));
      EXPECT_EQ(Settings::networkProtocol(), 1) << "the default dialect applies";
    } else {
      EXPECT_EQ(stored.value(QStringLiteral("server/protocol")), QLatin1String(c.protocol));
    }
  }
}

TEST_F(SettingsUpkeep, ConvertsTheOldClipboardSizeToKibibytes)
{
  const struct
  {
    QByteArray file;
    QString size;
  } cases[] = {
      {"[internalConfig]\nclipboardSharingSize=3072\n", QStringLiteral("3")},
      {"[internalConfig]\nclipboardSharingSize=1023\n", QStringLiteral("0")},
      {"[internalConfig]\nclipboardSharingSize=104857600\n", QStringLiteral("102400")},
      {"[internalConfig]\nclipboardSharingSize=3072\n[server]\nclipboardSize=8\n", QStringLiteral("8")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const QMap<QString, QString> stored = openFile(c.file);
    EXPECT_EQ(stored.value(QStringLiteral("server/clipboardSize")), c.size);
    EXPECT_FALSE(stored.contains(QStringLiteral("internalConfig/clipboardSharingSize")));
  }
}

TEST_F(SettingsUpkeep, KeepsAKnownLogLevelInAnyCaseAndReplacesAnyOther)
{
  const struct
  {
    QByteArray file;
    QString level;
  } cases[] = {
      {"[log]\nlevel=debug\n", QStringLiteral("debug")},
      {"[log]\nlevel=VERBOSE\n", QStringLiteral("VERBOSE")},
      {"[log]\nlevel=Info\n", QStringLiteral("Info")},
      {"[log]\nlevel=loud\n", QStringLiteral("Info")},
      {"[log]\nlevel=\n", QStringLiteral("Info")},
      {"[log]\nlevel=@Invalid()\n", QStringLiteral("Info")},
      {"", QStringLiteral("Info")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    EXPECT_EQ(openFile(c.file).value(QStringLiteral("log/level")), c.level);
    EXPECT_EQ(Settings::logLevelText(), c.level);
  }
}

TEST_F(SettingsUpkeep, CleansAComputerNameTakenFromTheOldKey)
{
  const struct
  {
    QByteArray file;
    QString name;
  } cases[] = {
      {"[core]\nscreenName=\" my  pc.\"\n", QStringLiteral("my_pc")},
      {"[core]\nscreenName=Old Box!\ncomputerName=kept\n", QStringLiteral("kept")},
      {"[core]\nscreenName=--\n", Settings::cleanComputerName(QSysInfo::machineHostName())},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const QMap<QString, QString> stored = openFile(c.file);
    EXPECT_EQ(stored.value(QStringLiteral("core/computerName")), c.name);
    EXPECT_FALSE(stored.contains(QStringLiteral("core/screenName")));
  }
}

TEST_F(SettingsUpkeep, GivesANewFileTheHostNameAndTheDefaultLogLevel)
{
  EXPECT_FALSE(QFileInfo::exists(defaultSettingsFile()));
  Settings::instance();
  const QMap<QString, QString> expected = {
      {QStringLiteral("core/computerName"), Settings::cleanComputerName(QSysInfo::machineHostName())},
      {QStringLiteral("log/level"), QStringLiteral("Info")},
  };
  EXPECT_EQ(readIniFile(defaultSettingsFile()), expected);
}

TEST_F(SettingsUpkeep, KeepsTheStateKeysOfThePortableSettingsFile)
{
  const QByteArray file = "[gui]\nwindowGeometry=@Rect(1 2 3 4)\nstray=1\n"
                          "[client]\nxdpClipboardRetried=true\nxdpRestoreToken=token\n"
                          "[server]\nxdpClipboardRetried=true\nxdpRestoreToken=token\n";
  const QStringList stateKeys = {
      QStringLiteral("gui/windowGeometry"),     QStringLiteral("client/xdpClipboardRetried"),
      QStringLiteral("client/xdpRestoreToken"), QStringLiteral("server/xdpClipboardRetried"),
      QStringLiteral("server/xdpRestoreToken"),
  };

  writeFile(portableMarker(), "");
  QMap<QString, QString> stored = openFile(file);
  for (const QString &key : stateKeys) {
    EXPECT_TRUE(stored.contains(key)) << key.toStdString();
  }
  EXPECT_FALSE(stored.contains(QStringLiteral("gui/stray")));
  EXPECT_EQ(Settings::value(Settings::Gui::WindowGeometry).toRect(), QRect(1, 2, 3, 4));

  QFile::remove(portableMarker());
  stored = openFile(file);
  for (const QString &key : stateKeys) {
    EXPECT_FALSE(stored.contains(key)) << key.toStdString();
  }
}

TEST_F(SettingsUpkeep, KeepsOnlyUsableStateKeysInTheStateFile)
{
  writeFile(defaultStateFile(), "[gui]\nwindowGeometry=\nforeign=1\n"
                                "[client]\nxdpClipboardRetried=false\nxdpRestoreToken=token\n"
                                "[server]\nxdpRestoreToken=@Rect(5 5 10 10)\n"
                                "[other]\nkey=value\n");
  Settings::instance();
  const QMap<QString, QString> expected = {
      {QStringLiteral("client/xdpClipboardRetried"), QStringLiteral("false")},
      {QStringLiteral("client/xdpRestoreToken"), QStringLiteral("token")},
      {QStringLiteral("server/xdpRestoreToken"), QStringLiteral("@Rect(5 5 10 10)")},
  };
  EXPECT_EQ(readIniFile(defaultStateFile()), expected);
}

} // namespace
