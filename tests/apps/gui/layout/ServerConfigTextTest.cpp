// The configuration text written for the core: exact texts of small
// layouts, and when writing must fail.
#include "gui/layout/ServerConfig.h"

#include "LayoutFixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using ServerConfigText = LayoutFixture;

QString readFile(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

const QString kNoHotkeys = QStringLiteral("end\n\nsection: options\nend\n\n");

Hotkey studioHotkey()
{
  Hotkey hotkey;
  hotkey.setKeySequence(keys({Qt::ControlModifier, Qt::ShiftModifier, Qt::Key_F1}));
  Action toLaptop;
  toLaptop.setType(static_cast<int>(Action::Type::switchToScreen));
  toLaptop.setSwitchComputerName("laptop");
  hotkey.addAction(toLaptop);
  Action lock;
  lock.setType(static_cast<int>(Action::Type::lockCursorToScreen));
  hotkey.addAction(lock);
  return hotkey;
}

TEST_F(ServerConfigText, TwoComputersSideBySideWithOneHotkeyGiveTheseElevenLines)
{
  const QString expected = QStringLiteral("section: links\n"
                                          "\tstudio:\n"
                                          "\t\tright = laptop\n"
                                          "\tlaptop:\n"
                                          "\t\tleft = studio\n"
                                          "end\n"
                                          "\n"
                                          "section: options\n"
                                          "\tkeystroke(Control+Shift+F1) = switchToScreen(laptop), "
                                          "lockCursorToScreen(toggle)\n"
                                          "end\n"
                                          "\n");
  ServerConfig small = layout(2, 1, {{0, "studio"}, {1, "laptop"}});
  small.hotkeys().append(studioHotkey());
  EXPECT_EQ(written(small), expected);

  ServerConfig middle = layout(5, 3, {{7, "studio"}, {8, "laptop"}});
  middle.hotkeys().append(studioHotkey());
  EXPECT_EQ(written(middle), expected);

  ASSERT_TRUE(middle.save(path("server.conf")));
  EXPECT_EQ(readFile(path("server.conf")), expected);
}

TEST_F(ServerConfigText, LinksJoinOnlyOccupiedNeighboursWithinRowsAndColumns)
{
  const struct
  {
    const char *m_label;
    std::vector<std::pair<int, const char *>> m_cells;
    const char *m_links;
  } cases[] = {
      {"empty grid", {}, ""},
      {"alone between free cells", {{6, "solo"}}, "\tsolo:\n"},
      {"end of one row and start of the next", {{4, "a"}, {5, "b"}}, "\ta:\n\tb:\n"},
      {"a column",
       {{2, "top"}, {7, "mid"}, {12, "low"}},
       "\ttop:\n\t\tdown = mid\n\tmid:\n\t\tup = top\n\t\tdown = low\n\tlow:\n\t\tup = mid\n"},
      {"a cross, neighbours right, left, up, down",
       {{2, "n"}, {6, "w"}, {7, "c"}, {8, "e"}, {12, "s"}},
       "\tn:\n\t\tdown = c\n\tw:\n\t\tright = c\n\tc:\n\t\tright = e\n\t\tleft = w\n\t\tup = n\n\t\tdown = "
       "s\n"
       "\te:\n\t\tleft = c\n\ts:\n\t\tup = c\n"},
  };
  for (const auto &c : cases) {
    const ServerConfig config = layout(5, 3, c.m_cells);
    EXPECT_EQ(written(config), QStringLiteral("section: links\n") + QLatin1String(c.m_links) + kNoHotkeys)
        << c.m_label;
  }
}

TEST_F(ServerConfigText, LinksFollowTheStoredGridWidth)
{
  const ServerConfig config = layout(3, 2, {{2, "a"}, {3, "b"}, {5, "c"}});
  EXPECT_EQ(written(config),
            QStringLiteral("section: links\n\ta:\n\t\tdown = c\n\tb:\n\tc:\n\t\tup = a\n") + kNoHotkeys);
}

TEST_F(ServerConfigText, LayoutsWithoutATextFormAreRefusedAndTheOldFileStays)
{
  const QString file = path("server.conf");
  ASSERT_TRUE(layout(5, 3, {{0, "desk"}}).save(file));
  const QString before = readFile(file);

  Action badType;
  badType.setType(12);
  Action badTarget;
  badTarget.setType(static_cast<int>(Action::Type::switchToScreen));
  badTarget.setSwitchComputerName("lap top");
  Action badListed;
  badListed.setKeySequence(keys({Qt::Key_A}));
  badListed.setHaveComputers(true);
  badListed.addComputer("desk;restartServer");

  const struct
  {
    const char *m_label;
    const char *m_cellName;
    Action m_action;
  } cases[] = {
      {"a blank in a cell name", "my desk", Action()},
      {"a non-ASCII cell name", "b\u00fcro", Action()},
      {"a comment sign in a cell name", "desk#2", Action()},
      {"an action type without a keyword", "desk", badType},
      {"a switch target breaking the rule", "desk", badTarget},
      {"a listed target breaking the rule", "desk", badListed},
  };
  for (const auto &c : cases) {
    ServerConfig config = layout(5, 3, {{0, c.m_cellName}});
    Hotkey hotkey;
    hotkey.setKeySequence(keys({Qt::Key_F3}));
    hotkey.addAction(c.m_action);
    config.hotkeys().append(hotkey);
    EXPECT_FALSE(config.textProblem().isEmpty()) << c.m_label;
    EXPECT_FALSE(config.save(file)) << c.m_label;
    EXPECT_EQ(readFile(file), before) << c.m_label;

    QFile open(path("open.conf"));
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    EXPECT_FALSE(config.save(open)) << c.m_label;
    open.close();
    EXPECT_EQ(open.size(), 0) << c.m_label;
  }
}

TEST_F(ServerConfigText, FailedWritesAreReported)
{
  const ServerConfig config = layout(5, 3, {{0, "desk"}, {1, "laptop"}});
  EXPECT_FALSE(config.save(path("missing-folder/server.conf")));

  if (QFile::exists(QStringLiteral("/dev/full"))) {
    EXPECT_FALSE(config.save(QStringLiteral("/dev/full")));
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    EXPECT_FALSE(config.save(full));
  }

  QFile readOnly(path("read-only.conf"));
  ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
  readOnly.close();
  ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
  EXPECT_FALSE(config.save(readOnly));
}

} // namespace
