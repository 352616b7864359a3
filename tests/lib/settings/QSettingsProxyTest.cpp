#include "IniReader.h"
#include "SettingsFixture.h"

#include "settings/QSettingsProxy.h"
#include "settings/Settings.h"

#include <QFileInfo>

namespace {

class SettingsProxy : public SettingsFixture
{
};

TEST_F(SettingsProxy, WritesArraysWhoseSizeFollowsTheHighestIndex)
{
  const QString file = path(QStringLiteral("proxy.conf"));
  QSettingsProxy proxy;
  proxy.load(file);
  proxy.beginGroup(QStringLiteral("internalConfig"));
  proxy.beginWriteArray(QStringLiteral("screens"));
  for (int i = 0; i < 5; ++i) {
    proxy.setArrayIndex(i);
    proxy.setValue(QStringLiteral("name"), QStringLiteral("pc%1").arg(i));
  }
  proxy.endArray();
  proxy.endGroup();
  proxy.sync();

  const QMap<QString, QString> stored = readIniFile(file);
  EXPECT_EQ(stored.value(QStringLiteral("internalConfig/screens/size")), QStringLiteral("5"));
  EXPECT_EQ(stored.value(QStringLiteral("internalConfig/screens/1/name")), QStringLiteral("pc0"));
  EXPECT_EQ(stored.value(QStringLiteral("internalConfig/screens/5/name")), QStringLiteral("pc4"));

  proxy.beginGroup(QStringLiteral("internalConfig"));
  ASSERT_EQ(proxy.beginReadArray(QStringLiteral("screens")), 5);
  proxy.setArrayIndex(4);
  EXPECT_EQ(proxy.value(QStringLiteral("name")), QVariant(QStringLiteral("pc4")));
  EXPECT_EQ(proxy.value(QStringLiteral("missing"), 7), QVariant(7));
  EXPECT_FALSE(proxy.value(QStringLiteral("missing")).isValid());
  proxy.endArray();
  proxy.endGroup();

  EXPECT_TRUE(proxy.contains(QStringLiteral("internalConfig/screens/3/name")));
  proxy.remove(QStringLiteral("internalConfig/screens"));
  EXPECT_FALSE(proxy.contains(QStringLiteral("internalConfig/screens/3/name")));
  proxy.setValue(QStringLiteral("a/b"), 1);
  proxy.clear();
  proxy.sync();
  EXPECT_TRUE(readIniFile(file).isEmpty());
}

TEST_F(SettingsProxy, LoadReplacesTheReader)
{
  const QString first = path(QStringLiteral("first.conf"));
  const QString second = path(QStringLiteral("second.conf"));
  QSettingsProxy proxy;
  proxy.load(first);
  proxy.setValue(QStringLiteral("group/key"), QStringLiteral("pending"));
  proxy.load(second);
  EXPECT_EQ(proxy.fileName(), second);
  EXPECT_FALSE(proxy.contains(QStringLiteral("group/key")));
  EXPECT_TRUE(proxy.isWritable());
  EXPECT_EQ(readIniFile(first).value(QStringLiteral("group/key")), QStringLiteral("pending"))
      << "the replaced reader writes what was pending";
}

TEST_F(SettingsProxy, EmptyPathOpensTheUsersNativeStore)
{
  QSettingsProxy proxy;
  proxy.load(QString());
  EXPECT_EQ(proxy.fileName(), QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                        QStringLiteral("Tolvane"), QStringLiteral("Tolvane"))
                                  .fileName());
  EXPECT_TRUE(proxy.fileName().startsWith(path(QStringLiteral("config")))) << "under this test's folders";
}

TEST_F(SettingsProxy, SettingsProxyWorksOnTheCurrentSettingsFile)
{
  EXPECT_EQ(Settings::proxy().fileName(), defaultSettingsFile());
  Settings::proxy().beginWriteArray(QStringLiteral("internalConfig/hotkeys"));
  Settings::proxy().setArrayIndex(1);
  Settings::proxy().setValue(QStringLiteral("keys"), QStringLiteral("Control+F1"));
  Settings::proxy().endArray();
  Settings::proxy().sync();
  EXPECT_EQ(readIniFile(defaultSettingsFile()).value(QStringLiteral("internalConfig/hotkeys/size")),
            QStringLiteral("2"));

  const QString other = path(QStringLiteral("other/Tolvane.conf"));
  Settings::setSettingsFile(other);
  EXPECT_EQ(Settings::proxy().fileName(), other);
}

} // namespace
