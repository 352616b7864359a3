#include "IniReader.h"
#include "SettingsFixture.h"

#include "settings/QSettingsProxy.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QSysInfo>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class SettingsObject : public SettingsFixture
{
protected:
  // Counts the settingsChanged signals of the current object.
  void countChanges()
  {
    QObject::connect(static_cast<Settings *>(Settings::instance()), &Settings::settingsChanged,
                     [this](const QString &key) { m_changed.append(key); });
  }

  QStringList m_changed;
};

TEST_F(SettingsObject, SetValueWritesAtOnceAndSignalsOnlyARealChange)
{
  writeFile(defaultSettingsFile(), "[core]\nport=24801\n[client]\nrecentRemoteHosts=alpha\n");
  countChanges();

  Settings::setValue(Settings::Core::Port, 24801);
  Settings::setValue(Settings::Client::RecentRemoteHosts, QStringList{QStringLiteral("alpha")});
  Settings::setValue(Settings::Client::RemoteHost, QVariant());
  EXPECT_TRUE(m_changed.isEmpty()) << m_changed.join(' ').toStdString();

  Settings::setValue(Settings::Core::Port, 24802);
  EXPECT_EQ(m_changed, QStringList{Settings::Core::Port});
  EXPECT_EQ(readIniFile(defaultSettingsFile()).value(QStringLiteral("core/port")), QStringLiteral("24802"));

  Settings::setValue(Settings::Core::Port, 24802);
  EXPECT_EQ(m_changed.size(), 1);

  Settings::setValue(Settings::Core::Port, QVariant());
  EXPECT_EQ(m_changed.size(), 2);
  EXPECT_FALSE(readIniFile(defaultSettingsFile()).contains(QStringLiteral("core/port")));
  EXPECT_EQ(Settings::value(Settings::Core::Port), QVariant(24800));
}

TEST_F(SettingsObject, StoresTheComputerNameCleaned)
{
  countChanges();
  Settings::setValue(Settings::Core::ComputerName, QStringLiteral(" my  pc."));
  EXPECT_EQ(readIniFile(defaultSettingsFile()).value(QStringLiteral("core/computerName")),
            QStringLiteral("my_pc"));
  EXPECT_EQ(m_changed.size(), 1);

  Settings::setValue(Settings::Core::ComputerName, QStringLiteral("my pc"));
  EXPECT_EQ(m_changed.size(), 1) << "the cleaned name is the one already stored";
}

TEST_F(SettingsObject, CleansComputerNames)
{
  const QString longName = QString(150, QLatin1Char('a')) + QString(150, QLatin1Char('.'));
  const QString longMixed =
      QString(254, QLatin1Char('b')) + QStringLiteral("-c") + QString(44, QLatin1Char('d'));
  const struct
  {
    QString name;
    QString clean;
  } cases[] = {
      {QStringLiteral(" my  pc."), QStringLiteral("my_pc")},
      {QStringLiteral("--a b--"), QStringLiteral("a_b")},
      {QStringLiteral("-_.-_."), QString()},
      {QStringLiteral("caf\u00e9 k\u00fcche"), QStringLiteral("caf_kche")},
      {QStringLiteral("a\tb\nc\u3000d"), QStringLiteral("a_b_c_d")},
      {QStringLiteral("we!rd@na#me$/\\:"), QStringLiteral("werdname")},
      {QStringLiteral("host.local"), QStringLiteral("host.local")},
      {QStringLiteral("big_screen_1"), QStringLiteral("big_screen_1")},
      {longName, QString(150, QLatin1Char('a'))},
      {QString(300, QLatin1Char('x')), QString(255, QLatin1Char('x'))},
      {longMixed, QString(254, QLatin1Char('b'))},
      {QString(), QString()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString clean = Settings::cleanComputerName(c.name);
    EXPECT_EQ(clean, c.clean);
    EXPECT_LE(clean.size(), 255);
    EXPECT_EQ(Settings::cleanComputerName(clean), clean);
  }
}

TEST_F(SettingsObject, NamesTheNetworkProtocol)
{
  const struct
  {
    QVariant stored;
    int protocol;
  } cases[] = {
      {QVariant(), 1},
      {QStringLiteral("quillet"), 1},
      {QStringLiteral("QuilLET"), 1},
      {QStringLiteral("halvern"), 0},
      {QStringLiteral("HALVERN"), 0},
      {QStringLiteral(""), -1},
      {QStringLiteral("other"), -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    Settings::setValue(Settings::Server::Protocol, c.stored);
    EXPECT_EQ(Settings::networkProtocol(), c.protocol);
  }
}

// Only a plain port number is a port: anything else must fail the address it goes into, never
// turn into port 0 (any free port) or wrap around into another port.
TEST_F(SettingsObject, ReadsThePortOnlyFromAPlainNumber)
{
  const struct
  {
    QVariant stored;
    int port;
  } cases[] = {
      {QVariant(), 24800},
      {QStringLiteral("24800"), 24800},
      {24801, 24801},
      {QStringLiteral("1"), 1},
      {QStringLiteral("65535"), 65535},
      {QStringLiteral("0"), -1},
      {QStringLiteral("65536"), -1},
      {QStringLiteral("-1"), -1},
      {QStringLiteral("+24800"), -1},
      {QStringLiteral("abc"), -1},
      {QStringLiteral(""), -1},
      {QStringLiteral("24800.5"), -1},
      {QStringLiteral(" 24800x"), -1},
      {QStringLiteral("4294967297"), -1},
      {QStringLiteral("024800"), 24800},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    Settings::setValue(Settings::Core::Port, c.stored);
    EXPECT_EQ(Settings::networkPort(), c.port);
  }
}

TEST_F(SettingsObject, RestoresDefaultsAndForgetsKeysWithoutOne)
{
  Settings::setValue(Settings::Core::CoreMode, int(Settings::CoreMode::Server));
  Settings::setValue(Settings::Client::RemoteHost, QStringLiteral("server.local"));
  Settings::setValue(Settings::Core::Port, 1234);
  Settings::setValue(Settings::Gui::WindowGeometry, QRect(1, 2, 3, 4));
  countChanges();

  Settings::restoreDefaultSettings();

  const QMap<QString, QString> stored = readIniFile(defaultSettingsFile());
  EXPECT_FALSE(stored.contains(QStringLiteral("core/computerName")));
  EXPECT_FALSE(stored.contains(QStringLiteral("core/coreMode")));
  EXPECT_FALSE(stored.contains(QStringLiteral("client/remoteHost")));
  EXPECT_EQ(stored.value(QStringLiteral("core/port")), QStringLiteral("24800"));
  EXPECT_EQ(stored.value(QStringLiteral("gui/closeToTray")), QStringLiteral("true"));
  EXPECT_EQ(stored.value(QStringLiteral("log/level")), QStringLiteral("Info"));
  EXPECT_TRUE(m_changed.contains(Settings::Core::Port));
  EXPECT_FALSE(m_changed.contains(Settings::Log::Level)) << "already stored with its default";
  EXPECT_TRUE(readIniFile(defaultStateFile()).contains(QStringLiteral("gui/windowGeometry")));

  restart();
  EXPECT_EQ(Settings::value(Settings::Core::ComputerName).toString(),
            Settings::cleanComputerName(QSysInfo::machineHostName()));
}

TEST_F(SettingsObject, ListsAndRemovesComputerGroups)
{
  writeFile(defaultSettingsFile(), "[computer_alpha]\nname=alpha\n[computer_beta]\nswitchCornerSize=2\n"
                                   "[computer_gamma]\nname=gamma\n[screen_old]\nname=old\n"
                                   "[foreign]\nkey=1\n[gui]\ncloseToTray=false\n");
  EXPECT_EQ(Settings::knownComputers(),
            (QStringList{QStringLiteral("alpha"), QString(), QStringLiteral("gamma"), QStringLiteral("old")}))
      << "the old group has become a computer group";

  Settings::removeUnknownComputers({QStringLiteral("computer_alpha")});
  EXPECT_EQ(Settings::knownComputers(), QStringList{QStringLiteral("alpha")});
  Settings::save(false);
  const QMap<QString, QString> stored = readIniFile(defaultSettingsFile());
  EXPECT_TRUE(stored.contains(QStringLiteral("computer_alpha/name")));
  EXPECT_FALSE(stored.contains(QStringLiteral("foreign/key")));
  EXPECT_TRUE(stored.contains(QStringLiteral("gui/closeToTray")));

  Settings::removeUnknownComputers({});
  EXPECT_TRUE(Settings::knownComputers().isEmpty());
}

TEST_F(SettingsObject, SaveWritesBothFilesAndSignalsOnRequest)
{
  int serverChanges = 0;
  QObject::connect(static_cast<Settings *>(Settings::instance()), &Settings::serverSettingsChanged,
                   [&serverChanges] { ++serverChanges; });
  Settings::proxy().setValue(QStringLiteral("internalConfig/hotkeys/size"), 0);
  Settings::save(false);
  EXPECT_EQ(serverChanges, 0);
  EXPECT_TRUE(readIniFile(defaultSettingsFile()).contains(QStringLiteral("internalConfig/hotkeys/size")));
  Settings::save(true);
  EXPECT_EQ(serverChanges, 1);
}

TEST_F(SettingsObject, SettingsFileNamedBeforeFirstUseIsTheOnlyOneWritten)
{
  // Upkeep would change this file if it were ever opened.
  writeFile(defaultSettingsFile(), "[core]\nscreenName=old\n");
  const QByteArray before = readFile(defaultSettingsFile());
  const QString named = path(QStringLiteral("named/Tolvane.conf"));
  writeFile(named, "[core]\nscreenName=named\n");

  Settings::setSettingsFile(named);
  Settings::setValue(Settings::Core::Port, 1234);
  Settings::save(true);
  Settings::resetForTesting(portableMarker());

  EXPECT_EQ(readFile(defaultSettingsFile()), before);
  const QMap<QString, QString> stored = readIniFile(named);
  EXPECT_EQ(stored.value(QStringLiteral("core/computerName")), QStringLiteral("named"));
  EXPECT_EQ(stored.value(QStringLiteral("core/port")), QStringLiteral("1234"));
}

TEST_F(SettingsObject, NamedSettingsFileLeavesAnAbsentDefaultUncreated)
{
  const QString named = path(QStringLiteral("named/Tolvane.conf"));
  MessageLog log;
  Settings::setSettingsFile(named);
  Settings::resetForTesting(portableMarker());
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(defaultSettingsFile()).absolutePath()));
  EXPECT_TRUE(QFileInfo::exists(named));
  EXPECT_TRUE(log.contains(QStringLiteral("initial settings file: ") + named));
}

// A program that only prints reads the settings as they are and leaves everything on disk alone:
// no folder, no file and no upkeep's rewrite.
TEST_F(SettingsObject, OpenedWithoutWritingReadsAndCreatesOrChangesNothing)
{
  const QString folder = QFileInfo(defaultSettingsFile()).absolutePath();
  Settings::openWithoutWriting();
  EXPECT_EQ(Settings::value(Settings::Core::Language).toString(), QString());
  EXPECT_EQ(Settings::value(Settings::Core::Port), Settings::defaultValue(Settings::Core::Port));
  Settings::resetForTesting(portableMarker());
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_FALSE(QFileInfo::exists(defaultStateFile()));

  // Upkeep would rename this key and add a computer name.
  const QByteArray stored = "[core]\nscreenName=old\nlanguage=zh_TW\n";
  writeFile(defaultSettingsFile(), stored);
  Settings::openWithoutWriting();
  EXPECT_EQ(Settings::value(Settings::Core::Language).toString(), QStringLiteral("zh_TW"));
  Settings::resetForTesting(portableMarker());
  EXPECT_EQ(readFile(defaultSettingsFile()), stored);
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("Tolvane.conf")});
}

TEST_F(SettingsObject, SwitchingReopensAPathWrittenDifferently)
{
  Settings::instance();
  const QString named = path(QStringLiteral("named/Tolvane.conf"));
  writeFile(named, "[core]\nscreenName=named\n");
  MessageLog log;

  Settings::setSettingsFile(named);
  EXPECT_EQ(Settings::settingsFile(), named);
  EXPECT_EQ(Settings::value(Settings::Core::ComputerName).toString(), QStringLiteral("named"));
  EXPECT_EQ(readIniFile(named).value(QStringLiteral("core/computerName")), QStringLiteral("named"));
  EXPECT_TRUE(log.contains(QStringLiteral("settings file changed: ") + named));

  Settings::setSettingsFile(named);
  EXPECT_TRUE(log.contains(QStringLiteral("settings file already set, skipping")));

  const QString roundabout = path(QStringLiteral("named/../named/Tolvane.conf"));
  const int changes = int(log.lines().count(QStringLiteral("settings file changed: ") + named));
  Settings::setSettingsFile(roundabout);
  EXPECT_EQ(log.lines().count(QStringLiteral("settings file changed: ") + named), changes + 1);
  EXPECT_EQ(Settings::proxy().fileName(), named);
}

TEST_F(SettingsObject, ReportsAReadOnlySettingsFileOnce)
{
  // A file inside a "folder" that is a plain file cannot be written, not
  // even by the super-user.
  writeFile(path(QStringLiteral("blocked")), "");
  const QString readOnly = path(QStringLiteral("blocked/Tolvane.conf"));
  const QString alsoReadOnly = path(QStringLiteral("blocked/Other.conf"));

  QList<bool> reports;
  QObject::connect(static_cast<Settings *>(Settings::instance()), &Settings::settingsWritableChanged,
                   [&reports](bool writable) { reports.append(writable); });
  EXPECT_TRUE(Settings::isWritable());

  Settings::setSettingsFile(readOnly);
  Settings::setSettingsFile(alsoReadOnly);
  EXPECT_EQ(reports, QList<bool>{false});
  EXPECT_FALSE(Settings::isWritable());

  {
    MessageLog log;
    Settings::save(false);
    EXPECT_TRUE(log.contains(QStringLiteral("settings not saved, file is read-only: ") + alsoReadOnly));
  }
  Settings::setValue(Settings::Core::Port, 1234);
  EXPECT_EQ(Settings::value(Settings::Core::Port), QVariant(1234)) << "reads still work";

  Settings::setSettingsFile(defaultSettingsFile());
  EXPECT_EQ(reports, (QList<bool>{false, true}));
}

TEST_F(SettingsObject, ReadersOnOtherThreadsSurviveFileSwitches)
{
  const QString first = path(QStringLiteral("first/Tolvane.conf"));
  const QString second = path(QStringLiteral("second/Tolvane.conf"));
  writeFile(first, "[core]\nport=1111\n");
  writeFile(second, "[core]\nport=2222\n");
  Settings::setSettingsFile(first);

  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const int port = Settings::value(Settings::Core::Port).toInt();
        if (port != 1111 && port != 2222) {
          ++unexpected;
        }
        Settings::value(Settings::Security::Certificate);
        Settings::tlsTrustedClientsDb();
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    Settings::setSettingsFile(i % 2 == 0 ? second : first);
    // Lets the replaced readers be deleted while the threads keep reading.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  stop = true;
  for (std::thread &reader : readers) {
    reader.join();
  }
  EXPECT_EQ(unexpected.load(), 0);
}

} // namespace
