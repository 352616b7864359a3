#include "gui/Diagnostic.h"

#include "GuiTestSupport.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void touch(const QString &path)
{
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x\n");
}

class ResetTest : public GuiTest
{
protected:
  // The settings file in a folder of the program's own name, as the usual locations have it.
  void SetUp() override
  {
    GuiTest::SetUp();
    m_folder = m_settings.path(QStringLiteral("config/Tolvane"));
    ASSERT_TRUE(QDir().mkpath(m_folder));
    Settings::setSettingsFile(m_folder + QStringLiteral("/Tolvane.conf"));
  }

  QString m_folder;
};

TEST_F(ResetTest, ClearsTheSettingsAndRemovesTheProgramsOwnFiles)
{
  Settings::setValue(Settings::Core::ComputerName, QStringLiteral("desk"));
  Settings::setValue(Settings::Gui::CloseReminder, false);
  const QStringList own{
      Settings::tlsDir() + QStringLiteral("/tolvane.pem"),
      Settings::tlsTrustedServersDb(),
      Settings::tlsTrustedClientsDb(),
      m_folder + QStringLiteral("/tolvane-server.conf"),
      m_folder + QStringLiteral("/tolvane-daemon.log"),
  };
  for (const QString &file : own) {
    touch(file);
  }

  brimlock::gui::diagnostic::clearSettings();

  for (const QString &file : own) {
    EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(Settings::settingsFile()));
  EXPECT_FALSE(QFileInfo::exists(m_folder));
  EXPECT_NE(Settings::value(Settings::Core::ComputerName).toString(), QStringLiteral("desk"));
  EXPECT_EQ(Settings::value(Settings::Gui::CloseReminder),
            Settings::defaultValue(Settings::Gui::CloseReminder));
}

TEST_F(ResetTest, LeavesEverythingElseInASharedFolder)
{
  const QStringList foreign{
      m_folder + QStringLiteral("/other-program.conf"),
      m_folder + QStringLiteral("/documents/letter.txt"),
      Settings::tlsDir() + QStringLiteral("/someone-elses.pem"),
  };
  for (const QString &file : foreign) {
    touch(file);
  }
  touch(Settings::tlsTrustedClientsDb());
  // A link in place of one of our files is removed, never followed.
  const QString target = m_settings.path(QStringLiteral("precious"));
  touch(target);
  ASSERT_TRUE(QFile::link(target, Settings::tlsTrustedServersDb()));

  brimlock::gui::diagnostic::clearSettings();

  for (const QString &file : foreign) {
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_FALSE(QFileInfo(Settings::tlsTrustedServersDb()).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(Settings::tlsTrustedClientsDb()));
  EXPECT_FALSE(QFileInfo::exists(Settings::settingsFile()));
}

} // namespace
