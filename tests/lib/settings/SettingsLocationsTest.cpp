#include "IniReader.h"
#include "SettingsFixture.h"

#include "settings/Settings.h"
#include "settings/SettingsLocations.h"

#include <QFile>
#include <QFileInfo>
#include <QRect>

using brimlock::settings::chooseSettingsFile;
using brimlock::settings::chooseStateFile;

namespace {

class SettingsLocations : public SettingsFixture
{
};

// How an environment variable is set for one case.
enum class Env { Unset, Empty, Set };

void setEnv(const char *name, Env env, const QString &value)
{
  switch (env) {
  case Env::Unset:
    qunsetenv(name);
    break;
  case Env::Empty:
    qputenv(name, QByteArray());
    break;
  case Env::Set:
    qputenv(name, value.toUtf8());
    break;
  }
}

TEST_F(SettingsLocations, ChoosesTheSettingsFile)
{
  enum class Chosen { Xdg, User, System };
  const struct
  {
    Env xdg;
    bool userExists;
    bool systemExists;
    Chosen chosen;
  } cases[] = {
      {Env::Set, true, true, Chosen::Xdg},       {Env::Set, false, false, Chosen::Xdg},
      {Env::Empty, true, true, Chosen::User},    {Env::Empty, false, true, Chosen::System},
      {Env::Empty, false, false, Chosen::User},  {Env::Unset, true, false, Chosen::User},
      {Env::Unset, false, true, Chosen::System}, {Env::Unset, false, false, Chosen::User},
  };
  const QString xdg = path(QStringLiteral("xdg"));
  const QString userFile = path(QStringLiteral("home/Library/Tolvane/Tolvane.conf"));
  const QString systemFile = path(QStringLiteral("root/Library/Tolvane/Tolvane.conf"));
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "xdg " << int(c.xdg) << " user " << c.userExists << " system "
                                    << c.systemExists);
    setEnv("XDG_CONFIG_HOME", c.xdg, xdg);
    QFile::remove(userFile);
    QFile::remove(systemFile);
    if (c.userExists) {
      writeFile(userFile, "");
    }
    if (c.systemExists) {
      writeFile(systemFile, "");
    }
    const QString expected = c.chosen == Chosen::Xdg    ? xdg + QStringLiteral("/Tolvane/Tolvane.conf")
                             : c.chosen == Chosen::User ? userFile
                                                        : systemFile;
    EXPECT_EQ(chooseSettingsFile(userFile, systemFile), expected);
  }
}

TEST_F(SettingsLocations, ChoosesTheStateFile)
{
  const QString xdg = path(QStringLiteral("xdg-state"));
  const QString platform = path(QStringLiteral("home/.local/state/Tolvane.state"));
  setEnv("XDG_STATE_HOME", Env::Set, xdg);
  EXPECT_EQ(chooseStateFile(), xdg + QStringLiteral("/Tolvane.state"));
  setEnv("XDG_STATE_HOME", Env::Empty, xdg);
  EXPECT_EQ(chooseStateFile(), platform);
  setEnv("XDG_STATE_HOME", Env::Unset, xdg);
  EXPECT_EQ(chooseStateFile(), platform);
}

TEST_F(SettingsLocations, OpensTheChosenFilesAndDerivesPathsFromTheSettingsFolder)
{
  const QString folder = path(QStringLiteral("config/Tolvane"));
  EXPECT_EQ(Settings::settingsFile(), defaultSettingsFile());
  EXPECT_EQ(Settings::settingsPath(), folder);
  EXPECT_EQ(Settings::tlsDir(), folder + QStringLiteral("/tls"));
  EXPECT_EQ(Settings::tlsTrustedServersDb(), folder + QStringLiteral("/tls/trusted-servers"));
  EXPECT_EQ(Settings::tlsTrustedClientsDb(), folder + QStringLiteral("/tls/trusted-clients"));
  EXPECT_EQ(Settings::serverConfigFile(), folder + QStringLiteral("/tolvane-server.conf"));
  EXPECT_EQ(Settings::value(Settings::Security::Certificate).toString(),
            folder + QStringLiteral("/tls/tolvane.pem"));
  EXPECT_EQ(Settings::value(Settings::Daemon::LogFile).toString(),
            folder + QStringLiteral("/tolvane-daemon.log"));

  const QString other = path(QStringLiteral("elsewhere/other.conf"));
  Settings::setSettingsFile(other);
  const QString otherFolder = path(QStringLiteral("elsewhere"));
  EXPECT_EQ(Settings::settingsFile(), other);
  EXPECT_EQ(Settings::tlsTrustedServersDb(), otherFolder + QStringLiteral("/tls/trusted-servers"));
  EXPECT_EQ(Settings::serverConfigFile(), otherFolder + QStringLiteral("/tolvane-server.conf"));
  EXPECT_EQ(Settings::value(Settings::Security::Certificate).toString(),
            otherFolder + QStringLiteral("/tls/tolvane.pem"));
}

TEST_F(SettingsLocations, KeepsStateKeysInTheStateFileOutsidePortableMode)
{
  Settings::setValue(Settings::Gui::WindowGeometry, QRect(1, 2, 30, 40));
  EXPECT_EQ(readIniFile(defaultStateFile()).value(QStringLiteral("gui/windowGeometry")),
            QStringLiteral("@Rect(1 2 30 40)"));
  EXPECT_FALSE(readIniFile(defaultSettingsFile()).contains(QStringLiteral("gui/windowGeometry")));
}

TEST_F(SettingsLocations, PortableMarkerKeepsStateKeysInTheSettingsFileWithoutMovingIt)
{
  EXPECT_FALSE(Settings::isPortableMode());
  writeFile(portableMarker(), "");
  EXPECT_TRUE(Settings::isPortableMode());
  EXPECT_EQ(Settings::portableSettingsFile(), portableMarker());

  EXPECT_EQ(Settings::settingsFile(), defaultSettingsFile());
  Settings::setValue(Settings::Gui::WindowGeometry, QRect(1, 2, 30, 40));
  EXPECT_EQ(readIniFile(defaultSettingsFile()).value(QStringLiteral("gui/windowGeometry")),
            QStringLiteral("@Rect(1 2 30 40)"));
  EXPECT_FALSE(QFileInfo::exists(defaultStateFile()));
}

TEST_F(SettingsLocations, ReadsAStateKeyOnlyFromTheStateFileOutsidePortableMode)
{
  writeFile(defaultSettingsFile(), "[gui]\nwindowGeometry=@Rect(1 1 5 5)\n");
  writeFile(defaultStateFile(), "[gui]\nwindowGeometry=@Rect(2 2 6 6)\n");
  EXPECT_EQ(Settings::value(Settings::Gui::WindowGeometry).toRect(), QRect(2, 2, 6, 6));
  QFile::remove(defaultStateFile());
  restart();
  EXPECT_FALSE(Settings::value(Settings::Gui::WindowGeometry).isValid());
}

TEST_F(SettingsLocations, SwitchesTheStateFileWithoutUpkeep)
{
  const QString other = path(QStringLiteral("elsewhere/other.state"));
  writeFile(other, "[foreign]\nkey=1\n[gui]\nwindowGeometry=@Rect(3 3 7 7)\n");
  Settings::instance();
  MessageLog log;
  Settings::setStateFile(other);
  EXPECT_EQ(Settings::value(Settings::Gui::WindowGeometry).toRect(), QRect(3, 3, 7, 7));
  EXPECT_TRUE(readIniFile(other).contains(QStringLiteral("foreign/key")));
  EXPECT_TRUE(log.contains(QStringLiteral("state file changed: ") + other));

  Settings::setStateFile(other);
  EXPECT_TRUE(log.contains(QStringLiteral("state file already set, skipping")));

  Settings::clearState();
  EXPECT_TRUE(readIniFile(other).isEmpty());
}

TEST_F(SettingsLocations, StateFileNamedBeforeFirstUseIsTheOnlyOneOpened)
{
  writeFile(defaultStateFile(), "[foreign]\nkey=1\n");
  const QByteArray before = readFile(defaultStateFile());
  const QString other = path(QStringLiteral("elsewhere/other.state"));
  Settings::setStateFile(other);
  Settings::setValue(Settings::Gui::WindowGeometry, QRect(1, 2, 3, 4));
  EXPECT_EQ(readFile(defaultStateFile()), before);
  EXPECT_EQ(readIniFile(other).value(QStringLiteral("gui/windowGeometry")), QStringLiteral("@Rect(1 2 3 4)"));
}

} // namespace
