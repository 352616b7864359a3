#include "gui/shell/Diagnostic.h"

#include "GuiTestSupport.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>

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
  // The settings file in a folder of the given name, as the usual locations have it for
  // "Tolvane"; the state file where the test environment puts it.
  void useFolder(const QString &name)
  {
    m_folder = m_settings.path(QStringLiteral("config/") + name);
    ASSERT_TRUE(QDir().mkpath(m_folder));
    Settings::setSettingsFile(m_folder + QStringLiteral("/Tolvane.conf"));
    Settings::setValue(Settings::Gui::WindowGeometry, QRect(10, 20, 300, 200));
    ASSERT_TRUE(QFileInfo::exists(Settings::stateFile()));
  }

  QString m_folder;
};

TEST_F(ResetTest, RemovesTheProgramsFolderWithEverythingInItAndTheStateFile)
{
  useFolder(QStringLiteral("Tolvane"));
  Settings::setValue(Settings::Core::ComputerName, QStringLiteral("desk"));
  Settings::setValue(Settings::Gui::CloseReminder, false);
  const QStringList inside{
      Settings::tlsDir() + QStringLiteral("/tolvane.pem"),
      // Old private keys kept by earlier certificate renewals.
      Settings::tlsDir() + QStringLiteral("/tolvane.pem.backup-20260101-101010"),
      Settings::tlsTrustedServersDb(),
      Settings::tlsTrustedClientsDb(),
      m_folder + QStringLiteral("/tolvane-server.conf"),
      m_folder + QStringLiteral("/tolvane-daemon.log"),
      m_folder + QStringLiteral("/exported-layout.conf"),
      m_folder + QStringLiteral("/notes/old.txt"),
  };
  for (const QString &file : inside) {
    touch(file);
  }

  brimlock::gui::diagnostic::clearSettings();

  EXPECT_FALSE(QFileInfo::exists(m_folder));
  EXPECT_FALSE(QFileInfo::exists(Settings::stateFile()));
  EXPECT_NE(Settings::value(Settings::Core::ComputerName).toString(), QStringLiteral("desk"));
  EXPECT_EQ(Settings::value(Settings::Gui::CloseReminder),
            Settings::defaultValue(Settings::Gui::CloseReminder));
  EXPECT_FALSE(Settings::value(Settings::Gui::WindowGeometry).toRect().isValid());

  // The same store writes again afterwards, in a fresh folder.
  Settings::setValue(Settings::Core::ComputerName, QStringLiteral("fresh"));
  QFile file(Settings::settingsFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("fresh"));
}

// A link inside the folder, or in place of the folder, is removed; what it leads to stays.
TEST_F(ResetTest, LinksAreRemovedNeverFollowed)
{
  const QString outside = m_settings.path(QStringLiteral("outside"));
  touch(outside + QStringLiteral("/precious.txt"));

  useFolder(QStringLiteral("Tolvane"));
  ASSERT_TRUE(QDir().mkpath(Settings::tlsDir()));
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/precious.txt"), Settings::tlsTrustedServersDb()));
  ASSERT_TRUE(QFile::link(outside, m_folder + QStringLiteral("/linked-folder")));
  brimlock::gui::diagnostic::clearSettings();
  EXPECT_FALSE(QFileInfo::exists(m_folder));
  EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));

  // The settings folder itself a link to a folder elsewhere.
  Settings::resetForTesting(m_settings.portableMarker());
  const QString linked = m_settings.path(QStringLiteral("config/Tolvane"));
  ASSERT_TRUE(QFile::link(outside, linked));
  Settings::setSettingsFile(linked + QStringLiteral("/Tolvane.conf"));
  Settings::setValue(Settings::Core::ComputerName, QStringLiteral("desk"));
  brimlock::gui::diagnostic::clearSettings();
  EXPECT_FALSE(QFileInfo(linked).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
}

// A settings file kept in a folder that is not the program's own (here one named after another
// program) takes only the program's own files with it.
TEST_F(ResetTest, LeavesEverythingElseInAFolderThatIsNotTheProgramsOwn)
{
  useFolder(QStringLiteral("shared"));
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
  EXPECT_FALSE(QFileInfo::exists(Settings::stateFile()));
}

} // namespace
