#include "gui/control/ConnectionSettings.h"
#include "gui/control/CoreProcess.h"
#include "gui/layout/ServerConfig.h"

#include "support/TemporarySettings.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using brimlock::gui::ConnectionSettings;
using brimlock::gui::CoreProcess;

namespace {

// The connection settings over settings files of the test's own, without a window.
class ConnectionSettingsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_gui_tests");
  }
  void TearDown() override { m_settings.tearDown(); }

  static QVariant stored(const QString &key) { return Settings::value(key); }

  TemporarySettings m_settings;
  ConnectionSettings m_connection;
};

TEST_F(ConnectionSettingsTest, TheStoredModeIsReadByLoadAndAnUnknownOneIsNoMode)
{
  struct Case
  {
    const char *name;
    QVariant stored;
    Settings::CoreMode mode;
  };
  const Case cases[] = {
      {"absent", QVariant(), Settings::CoreMode::None},
      {"client", 1, Settings::CoreMode::Client},
      {"server", 2, Settings::CoreMode::Server},
      {"out of range", 7, Settings::CoreMode::None},
      {"negative", -1, Settings::CoreMode::None},
      {"text", QStringLiteral("server"), Settings::CoreMode::None},
  };
  for (const Case &c : cases) {
    Settings::setValue(Settings::Core::CoreMode, c.stored);
    ConnectionSettings connection;
    EXPECT_EQ(connection.mode(), Settings::CoreMode::None) << c.name << ": read before load";
    connection.load();
    EXPECT_EQ(connection.mode(), c.mode) << c.name;
  }
}

TEST_F(ConnectionSettingsTest, AModeIsStoredAndAnnouncedOnlyWhenItChanges)
{
  QSignalSpy changes(&m_connection, &ConnectionSettings::modeChanged);
  EXPECT_TRUE(m_connection.setMode(Settings::CoreMode::Client));
  EXPECT_FALSE(m_connection.setMode(Settings::CoreMode::Client));
  EXPECT_TRUE(m_connection.setMode(Settings::CoreMode::Server));
  ASSERT_EQ(changes.size(), 2);
  EXPECT_EQ(changes.at(0).at(0).value<Settings::CoreMode>(), Settings::CoreMode::Client);
  EXPECT_EQ(changes.at(1).at(0).value<Settings::CoreMode>(), Settings::CoreMode::Server);
  EXPECT_EQ(stored(Settings::Core::CoreMode).toInt(), static_cast<int>(Settings::CoreMode::Server));

  // A load that finds the mode already held announces nothing.
  m_connection.load();
  EXPECT_EQ(changes.size(), 2);
}

// What the page, the hidden form and a restored setting may hand over as a server address.
TEST_F(ConnectionSettingsTest, ServerAddressTable)
{
  struct Case
  {
    const char *name;
    QString before;
    QString text;
    bool changed;
    QVariant after; // invalid: the key is absent
  };
  const Case cases[] = {
      {"a host", {}, QStringLiteral("server.local"), true, QStringLiteral("server.local")},
      {"a host and port", {}, QStringLiteral("10.0.0.2:24800"), true, QStringLiteral("10.0.0.2:24800")},
      {"a list of addresses",
       {},
       QStringLiteral("a.local, b.local"),
       true,
       QStringLiteral("a.local, b.local")},
      {"outer blanks", {}, QStringLiteral("  server.local \t"), true, QStringLiteral("server.local")},
      {"the same again", QStringLiteral("server.local"), QStringLiteral("server.local"), false,
       QStringLiteral("server.local")},
      {"the same with blanks", QStringLiteral("server.local"), QStringLiteral(" server.local"), false,
       QStringLiteral("server.local")},
      {"empty clears", QStringLiteral("server.local"), QString(), true, QVariant()},
      {"blanks clear", QStringLiteral("server.local"), QStringLiteral("   "), true, QVariant()},
      {"empty when none", {}, QString(), false, QVariant()},
      {"a line break", QStringLiteral("server.local"), QStringLiteral("evil\nkey=1"), false,
       QStringLiteral("server.local")},
      {"a control character", QStringLiteral("server.local"), QStringLiteral("ser\x01ver"), false,
       QStringLiteral("server.local")},
      {"a line separator",
       {},
       QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"),
       false,
       QVariant()},
  };
  for (const Case &c : cases) {
    Settings::setValue(Settings::Client::RemoteHost, c.before.isEmpty() ? QVariant() : QVariant(c.before));
    QSignalSpy changes(&m_connection, &ConnectionSettings::serverAddressChanged);
    EXPECT_EQ(m_connection.setServerAddress(c.text), c.changed) << c.name;
    EXPECT_EQ(stored(Settings::Client::RemoteHost), c.after) << c.name;
    EXPECT_EQ(m_connection.serverAddress(), c.after.toString()) << c.name;
    ASSERT_EQ(changes.size(), c.changed ? 1 : 0) << c.name;
    if (c.changed) {
      EXPECT_EQ(changes.at(0).at(0).toString(), c.after.toString()) << c.name;
    }
  }
}

// The address another holder of the connection settings stored is the one read.
TEST_F(ConnectionSettingsTest, TheServerAddressIsReadFromTheSettingsEachTime)
{
  Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("first.local"));
  EXPECT_EQ(m_connection.serverAddress(), "first.local");
  Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("second.local"));
  EXPECT_EQ(m_connection.serverAddress(), "second.local");
}

// Most recent first, no duplicates, at most ten, not written when the host is already first,
// and nothing remembered of an empty or refused address.
TEST_F(ConnectionSettingsTest, RecentHostsTable)
{
  struct Case
  {
    const char *name;
    QStringList before;
    QString host;
    QStringList after;
    bool announced;
  };
  const QStringList ten{"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9"};
  const QStringList twelve = ten + QStringList{"h10", "h11"};
  const Case cases[] = {
      {"moved to the front", {"A", "B", "C"}, "B", {"B", "A", "C"}, true},
      {"the first one", {}, "B", {"B"}, true},
      {"already first", {"B", "A"}, "B", {"B", "A"}, false},
      {"a new one drops the oldest", ten, "B", QStringList{"B"} + ten.mid(0, 9), true},
      {"a list longer than the limit is cut", twelve, "h11", QStringList{"h11"} + ten.mid(0, 9), true},
      {"already first, nothing below is touched", {"A", "B", "A"}, "A", {"A", "B", "A"}, false},
      {"every copy of the host goes", {"C", "B", "A", "B"}, "B", {"B", "C", "A"}, true},
      {"blanks around it are not kept", {"A"}, " B ", {"B", "A"}, true},
      {"empty", {"A"}, "", {"A"}, false},
      {"blank", {"A"}, "   ", {"A"}, false},
      {"a line break", {"A"}, "B\nC", {"A"}, false},
  };
  for (const Case &c : cases) {
    Settings::setValue(Settings::Client::RecentRemoteHosts, c.before);
    QSignalSpy changes(&m_connection, &ConnectionSettings::recentHostsChanged);
    QSignalSpy written(Settings::instance(), SIGNAL(settingsChanged(QString)));
    m_connection.rememberHost(c.host);
    EXPECT_EQ(stored(Settings::Client::RecentRemoteHosts).toStringList(), c.after) << c.name;
    EXPECT_EQ(m_connection.recentHosts(), c.after) << c.name;
    EXPECT_EQ(changes.size(), c.announced ? 1 : 0) << c.name;
    EXPECT_EQ(written.size(), c.announced ? 1 : 0) << c.name;
    if (c.announced && !changes.isEmpty()) {
      EXPECT_EQ(changes.at(0).at(0).toStringList(), c.after) << c.name;
    }
  }
}

TEST_F(ConnectionSettingsTest, ClearingTheRecentHostsAnnouncesOnlyARealChange)
{
  QSignalSpy changes(&m_connection, &ConnectionSettings::recentHostsChanged);
  m_connection.clearRecentHosts();
  EXPECT_EQ(changes.size(), 0);
  Settings::setValue(Settings::Client::RecentRemoteHosts, QStringList{"A", "B"});
  m_connection.clearRecentHosts();
  EXPECT_EQ(changes.size(), 1);
  EXPECT_TRUE(m_connection.recentHosts().isEmpty());
}

TEST_F(ConnectionSettingsTest, CanRunRule)
{
  struct Case
  {
    Settings::CoreMode mode;
    QString address;
    bool canRun;
  };
  const Case cases[] = {
      {Settings::CoreMode::None, {}, false},
      {Settings::CoreMode::None, QStringLiteral("server.local"), false},
      {Settings::CoreMode::Server, {}, true},
      {Settings::CoreMode::Client, {}, false},
      {Settings::CoreMode::Client, QStringLiteral("server.local"), true},
  };
  for (const Case &c : cases) {
    ConnectionSettings connection;
    connection.setMode(c.mode);
    connection.setServerAddress(c.address);
    EXPECT_EQ(connection.canRun(), c.canRun) << static_cast<int>(c.mode) << " " << c.address.toStdString();
  }
}

// Each change is in the file at once: a reader of the file (the core) finds the mode and the
// address in it, with no save of their own.
TEST_F(ConnectionSettingsTest, TheModeAndAddressAreInTheFileAtOnce)
{
  m_connection.setMode(Settings::CoreMode::Client);
  m_connection.setServerAddress(QStringLiteral("server.local"));

  QSettings file(Settings::settingsFile(), QSettings::IniFormat);
  EXPECT_EQ(file.value(Settings::Core::CoreMode).toInt(), static_cast<int>(Settings::CoreMode::Client));
  EXPECT_EQ(file.value(Settings::Client::RemoteHost).toString(), "server.local");

  ConnectionSettings reread;
  reread.load();
  EXPECT_EQ(reread.mode(), Settings::CoreMode::Client);
  EXPECT_EQ(reread.serverAddress(), "server.local");
}

TEST_F(ConnectionSettingsTest, TheBoundAddressIsTheFirstOfTheBoundAndAnnouncedWhenItChanges)
{
  QSignalSpy changes(&m_connection, &ConnectionSettings::boundAddressChanged);
  EXPECT_TRUE(m_connection.boundAddress().isEmpty());

  m_connection.bindTo({"192.168.1.5", "10.0.0.2"});
  EXPECT_EQ(m_connection.boundAddress(), "192.168.1.5");
  EXPECT_EQ(m_connection.boundAddresses(), (QStringList{"192.168.1.5", "10.0.0.2"}));
  m_connection.bindTo({"192.168.1.5"});
  m_connection.bindTo({});
  EXPECT_TRUE(m_connection.boundAddress().isEmpty());

  ASSERT_EQ(changes.size(), 2);
  EXPECT_EQ(changes.at(0).at(0).toString(), "192.168.1.5");
  EXPECT_EQ(changes.at(1).at(0).toString(), QString());
}

// The core's controller starts in the mode of the settings it follows; one made without them
// has settings of its own that read nothing stored.
TEST_F(ConnectionSettingsTest, TheCoreControllerFollowsTheMode)
{
  Settings::setValue(Settings::Core::CoreMode, static_cast<int>(Settings::CoreMode::Server));
  ServerConfig layout(5, 3);
  m_connection.load();
  CoreProcess followed(layout, m_connection, QStringLiteral("/nonexistent/tolvane-core"));
  EXPECT_EQ(followed.mode(), Settings::CoreMode::Server);
  m_connection.setMode(Settings::CoreMode::Client);
  EXPECT_EQ(followed.mode(), Settings::CoreMode::Client);
  EXPECT_EQ(&followed.connection(), &m_connection);

  CoreProcess alone(layout, QStringLiteral("/nonexistent/tolvane-core"));
  EXPECT_EQ(alone.mode(), Settings::CoreMode::None);
  alone.setMode(Settings::CoreMode::Server);
  EXPECT_EQ(alone.mode(), Settings::CoreMode::Server);
  EXPECT_EQ(followed.mode(), Settings::CoreMode::Client);
}

} // namespace
