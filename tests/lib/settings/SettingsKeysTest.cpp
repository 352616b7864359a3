#include "IniReader.h"
#include "SettingsFixture.h"

#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QDir>

namespace {

class SettingsKeys : public SettingsFixture
{
};

// Marks a default that is a path beside the settings file or in the home folder.
enum class Path { None, Certificate, ServerConfig, DaemonLog, CoreLog };

struct Key
{
  QString key;
  QVariant defaultValue; // invalid: no default
  bool valid;            // kept by the clean-up, reset by restoreDefaultSettings
  bool state;            // kept in the state file outside portable mode
  Path path = Path::None;
};

// Every key of the store in the order of the valid-key list, then the keys
// that are not valid.
const Key kKeys[] = {
    {QStringLiteral("client/dynamicConnectionInterval"), false, true, false},
    {QStringLiteral("client/invertYScroll"), false, true, false},
    {QStringLiteral("client/invertXScroll"), false, true, false},
    {QStringLiteral("client/languageSync"), false, true, false},
    {QStringLiteral("client/remoteHost"), {}, true, false},
    {QStringLiteral("client/recentRemoteHosts"), {}, true, false},
    {QStringLiteral("client/yScrollScale"), 1.0, true, false},
    {QStringLiteral("client/xScrollScale"), 1.0, true, false},
    {QStringLiteral("core/coreMode"), {}, true, false},
    {QStringLiteral("core/interface"), {}, true, false},
    {QStringLiteral("core/lastVersion"), {}, true, false},
    {QStringLiteral("core/port"), 24800, true, false},
    {QStringLiteral("core/preventSleep"), false, true, false},
    {QStringLiteral("core/processMode"), 1, true, false},
    {QStringLiteral("core/enableEnterCommand"), false, true, false},
    {QStringLiteral("core/enableExitCommand"), false, true, false},
    {QStringLiteral("core/enterCommand"), {}, true, false},
    {QStringLiteral("core/exitCommand"), {}, true, false},
    {QStringLiteral("core/computerName"), {}, true, false},
    {QStringLiteral("core/display"), {}, true, false},
    {QStringLiteral("core/useHooks"), true, true, false},
    {QStringLiteral("core/language"), {}, true, false},
    {QStringLiteral("daemon/configFile"), {}, true, false},
    {QStringLiteral("daemon/elevate"), true, true, false},
    {QStringLiteral("daemon/logFile"), {}, true, false, Path::DaemonLog},
    {QStringLiteral("daemon/logLevel"), {}, true, false},
    {QStringLiteral("log/file"), {}, true, false, Path::CoreLog},
    {QStringLiteral("log/level"), QStringLiteral("Info"), true, false},
    {QStringLiteral("log/toFile"), false, true, false},
    {QStringLiteral("log/guiDebug"), false, true, false},
    {QStringLiteral("gui/workspaceTheme"), QStringLiteral("dark"), true, false},
    {QStringLiteral("gui/autoHide"), false, true, false},
    {QStringLiteral("gui/startCoreWithGui"), false, true, false},
    {QStringLiteral("gui/enableUpdateCheck"), {}, true, false},
    {QStringLiteral("gui/updateCheckUrl"), QStringLiteral("https://tolvane.app/api/version"), true, false},
    {QStringLiteral("gui/closeReminder"), true, true, false},
    {QStringLiteral("gui/closeToTray"), true, true, false},
    {QStringLiteral("gui/logExpanded"), true, true, false},
    {QStringLiteral("gui/symbolicTrayIcon"), true, true, false},
    {QStringLiteral("gui/shownFirstConnectedMessage"), false, true, false},
    {QStringLiteral("gui/shownServerFirstStartMessage"), false, true, false},
    {QStringLiteral("gui/showVersionInTitle"), false, true, false},
    {QStringLiteral("gui/ignoreMissingKeyboardLayouts"), false, true, false},
    {QStringLiteral("security/certificate"), {}, true, false, Path::Certificate},
    {QStringLiteral("security/checkPeerFingerprints"), true, true, false},
    {QStringLiteral("security/keySize"), 2048, true, false},
    {QStringLiteral("security/tlsEnabled"), true, true, false},
    {QStringLiteral("server/clipboardSize"), 3, true, false},
    {QStringLiteral("server/defaultLockToComputerState"), false, true, false},
    {QStringLiteral("server/disableLockToComputer"), false, true, false},
    {QStringLiteral("server/enableClipboard"), true, true, false},
    {QStringLiteral("server/enableHeartbeat"), false, true, false},
    {QStringLiteral("server/enableSwitchDelay"), false, true, false},
    {QStringLiteral("server/enableSwitchDoubleTap"), false, true, false},
    {QStringLiteral("server/externalConfig"), false, true, false},
    {QStringLiteral("server/externalConfigFile"), {}, true, false, Path::ServerConfig},
    {QStringLiteral("server/gridHeight"), 3, true, false},
    {QStringLiteral("server/gridWidth"), 5, true, false},
    {QStringLiteral("server/heartbeat"), 5000, true, false},
    {QStringLiteral("server/protocol"), QStringLiteral("quillet"), true, false},
    {QStringLiteral("server/relativeMouseMoves"), false, true, false},
    {QStringLiteral("server/switchDelay"), 250, true, false},
    {QStringLiteral("server/switchDoubleTap"), 250, true, false},
    {QStringLiteral("server/win32KeepForeground"), true, true, false},
    {QStringLiteral("client/xdpClipboardRetried"), false, false, true},
    {QStringLiteral("client/xdpRestoreToken"), {}, false, true},
    {QStringLiteral("gui/windowGeometry"), {}, false, true},
    {QStringLiteral("server/xdpClipboardRetried"), false, false, true},
    {QStringLiteral("server/xdpRestoreToken"), {}, false, true},
    {QStringLiteral("internalConfig/numColumns"), {}, false, false},
    {QStringLiteral("core/screenName"), {}, false, false},
    {QStringLiteral("gui/unknown"), {}, false, false},
};

QVariant expectedDefault(const Key &key)
{
  const QString folder = Settings::settingsPath();
  switch (key.path) {
  case Path::None:
    return key.defaultValue;
  case Path::Certificate:
    return folder + QStringLiteral("/tls/tolvane.pem");
  case Path::ServerConfig:
    return folder + QStringLiteral("/tolvane-server.conf");
  case Path::DaemonLog:
    return folder + QStringLiteral("/tolvane-daemon.log");
  case Path::CoreLog:
    return QDir::homePath() + QStringLiteral("/tolvane.log");
  }
  return {};
}

// Same value and same type: false is not the same default as "no default".
void expectSameVariant(const QVariant &actual, const QVariant &expected)
{
  EXPECT_EQ(actual.metaType(), expected.metaType());
  EXPECT_EQ(actual, expected);
}

TEST_F(SettingsKeys, EveryKeyHasItsDefaultListsAndFile)
{
  QStringList valid;
  for (const Key &key : kKeys) {
    SCOPED_TRACE(key.key.toStdString());
    expectSameVariant(Settings::defaultValue(key.key), expectedDefault(key));
    if (key.valid) {
      valid.append(key.key);
    }
    // Where a written value lands tells whether the key is a state key.
    Settings::setValue(key.key, QStringLiteral("written"));
    const bool inState = readIniFile(defaultStateFile()).contains(key.key);
    const bool inSettings = readIniFile(defaultSettingsFile()).contains(key.key);
    EXPECT_EQ(inState, key.state);
    EXPECT_EQ(inSettings, !key.state);
  }
  EXPECT_EQ(Settings::validKeys(), valid);
}

TEST_F(SettingsKeys, AbsentKeysReadTheirDefault)
{
  for (const Key &key : kKeys) {
    SCOPED_TRACE(key.key.toStdString());
    if (key.key != Settings::Core::ComputerName) {
      EXPECT_EQ(Settings::value(key.key), Settings::defaultValue(key.key));
    }
  }
}

TEST_F(SettingsKeys, ComputerKeysFollowTheComputerRule)
{
  const struct
  {
    QString subkey;
    QVariant expected;
  } cases[] = {
      {QStringLiteral("halfDuplexCapsLock"), false},
      {QStringLiteral("halfDuplexNumLock"), false},
      {QStringLiteral("halfDuplexScrollLock"), false},
      {QStringLiteral("xtestIsXineramaUnaware"), false},
      {QStringLiteral("weakX11Focus"), false},
      {QStringLiteral("switchCornerTopLeft"), false},
      {QStringLiteral("switchCornerBottomRight"), false},
      {QStringLiteral("unknownLeftThing"), false},
      {QStringLiteral("RightAnything"), false},
      {QStringLiteral("switchCornerSize"), 0},
      {QStringLiteral("oldswitchCornerSize"), 0},
      {QStringLiteral("modifierShift"), QStringLiteral("shift")},
      {QStringLiteral("modifierCtrl"), QStringLiteral("ctrl")},
      {QStringLiteral("modifierAlt"), QStringLiteral("alt")},
      {QStringLiteral("modifierMeta"), QStringLiteral("meta")},
      {QStringLiteral("modifierSuper"), QStringLiteral("super")},
      {QStringLiteral("modifierAltGr"), QStringLiteral("altgr")},
      {QStringLiteral("modifiershift"), {}},
      {QStringLiteral("name"), {}},
      {QStringLiteral("aliases"), {}},
      {QStringLiteral("left"), {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.subkey.toStdString());
    expectSameVariant(Settings::computerDefaults(c.subkey), c.expected);
    expectSameVariant(Settings::defaultValue(QStringLiteral("computer_any pc/%1").arg(c.subkey)), c.expected);
  }
  expectSameVariant(Settings::defaultValue(QStringLiteral("screen_pc/modifierShift")), QVariant());
}

TEST_F(SettingsKeys, ElevationIsOffInPortableMode)
{
  EXPECT_EQ(Settings::value(Settings::Daemon::Elevate), QVariant(true));
  writeFile(portableMarker(), "");
  EXPECT_EQ(Settings::value(Settings::Daemon::Elevate), QVariant(false));
}

TEST_F(SettingsKeys, ServerConfigFileIsTheExternalOneOnlyWhenSwitchedOn)
{
  const QString external = path(QStringLiteral("external/server.conf"));
  Settings::setValue(Settings::Server::ExternalConfigFile, external);
  EXPECT_EQ(Settings::serverConfigFile(), Settings::settingsPath() + QStringLiteral("/tolvane-server.conf"));
  Settings::setValue(Settings::Server::ExternalConfig, true);
  EXPECT_EQ(Settings::serverConfigFile(), external);

  EXPECT_FALSE(Settings::isServerConfigFileReadable());
  writeFile(external, "section: computers\nend\n");
  EXPECT_TRUE(Settings::isServerConfigFileReadable());
}

TEST_F(SettingsKeys, WebLinksAreBuiltOnTheApplicationAddress)
{
  EXPECT_EQ(kUrlApp, QStringLiteral("https://") + kOrgDomain);
  EXPECT_EQ(kUrlHelp, kUrlApp + QStringLiteral("/help?source=gui"));
  EXPECT_EQ(kUrlDownload, kUrlApp + QStringLiteral("/download?source=gui"));
  EXPECT_EQ(kUrlWiki, kUrlApp + QStringLiteral("/wiki?source=gui"));
  EXPECT_EQ(kUrlUpdateCheck, kUrlApp + QStringLiteral("/api/version"));
}

} // namespace
