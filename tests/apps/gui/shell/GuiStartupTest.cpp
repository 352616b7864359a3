#include "gui/shell/GuiMain.h"
#include "gui/shell/SingleInstance.h"

#include "GuiTestSupport.h"

#include <QIcon>
#include <QPalette>
#include <QTemporaryDir>

using brimlock::gui::SingleInstanceGuard;

namespace {

// Points the temporary folder, where the single-instance key and socket live, somewhere else
// for the life of the object.
class TempFolder
{
public:
  explicit TempFolder(const QString &path) : m_saved(qgetenv("TMPDIR"))
  {
    qputenv("TMPDIR", path.toLocal8Bit());
  }
  ~TempFolder() { qputenv("TMPDIR", m_saved); }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

private:
  QByteArray m_saved;
};

TEST(SingleInstance, OnlyAnExistingSegmentMeansAlreadyRunning)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    TempFolder tmp(dir.path());
    SingleInstanceGuard first(QStringLiteral("guard-test"));
    SingleInstanceGuard second(QStringLiteral("guard-test"));
    EXPECT_EQ(first.acquire(), SingleInstanceGuard::Outcome::Running);
    EXPECT_EQ(second.acquire(), SingleInstanceGuard::Outcome::AlreadyRunning);
  }
  // A segment that cannot be made for another reason (here: no key) is not another instance.
  SingleInstanceGuard unkeyed{QString()};
  EXPECT_EQ(unkeyed.acquire(), SingleInstanceGuard::Outcome::Unguarded);
}

TEST(SingleInstance, ASecondStartReachesTheInstanceServer)
{
  ensureApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TempFolder tmp(dir.path());
  EXPECT_FALSE(brimlock::gui::wakeRunningInstance(QStringLiteral("wake-test"), 100));

  brimlock::gui::InstanceServer server(QStringLiteral("wake-test"), nullptr);
  ASSERT_TRUE(server.isListening());
  int wakes = 0;
  QObject::connect(&server, &brimlock::gui::InstanceServer::wakeRequested, [&] { ++wakes; });
  EXPECT_TRUE(brimlock::gui::wakeRunningInstance(QStringLiteral("wake-test"), 30000));
  EXPECT_TRUE(waitFor([&] { return wakes == 1; }, 30000));
}

TEST(IconTheme, FollowsThePaletteAndKeepsTheSystemTheme)
{
  ensureApplication();
  struct Case
  {
    QColor window;
    QColor text;
    const char *systemTheme;
    const char *theme;
    const char *fallback;
    const char *ours;
  };
  const Case cases[] = {
      {Qt::black, Qt::white, "", "tolvane-dark", nullptr, "tolvane-dark"},
      {Qt::white, Qt::black, "tolvane-dark", "tolvane-light", nullptr, "tolvane-light"},
      {Qt::black, Qt::white, "breeze", "breeze", "tolvane-dark", "tolvane-dark"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.theme);
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.text);
    QApplication::setPalette(palette);
    QIcon::setThemeName(QString::fromUtf8(c.systemTheme));
    QIcon::setFallbackThemeName(QString());

    brimlock::gui::applyIconTheme();
    EXPECT_EQ(QIcon::themeName(), QString::fromUtf8(c.theme));
    if (c.fallback != nullptr) {
      EXPECT_EQ(QIcon::fallbackThemeName(), QString::fromUtf8(c.fallback));
    }
    EXPECT_EQ(QIcon::fallbackSearchPaths(), QStringList{QStringLiteral(":/icons/%1").arg(c.ours)});
  }
}

TEST(ReadOnlyVolume, OnlyAReadOnlyFolderUnderVolumesCounts)
{
  EXPECT_FALSE(brimlock::gui::mustMoveToApplications(QStringLiteral("/usr/bin")));
  EXPECT_FALSE(brimlock::gui::mustMoveToApplications(QStringLiteral("/volumes/Tolvane")));
}

} // namespace
