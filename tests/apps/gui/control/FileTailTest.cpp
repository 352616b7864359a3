#include "gui/control/FileTail.h"

#include "GuiTestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using brimlock::gui::FileTail;

namespace {

class FileTailTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ensureQtApplication("tolvane_gui_tests");
    ASSERT_TRUE(m_dir.isValid());
    write("log", "written before\n", QIODevice::WriteOnly);
  }

  QString path(const QString &name) const { return m_dir.filePath(name); }

  void write(const QString &name, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::Append)
  {
    QFile file(path(name));
    ASSERT_TRUE(file.open(mode));
    file.write(bytes);
  }

  // The lines emitted once the spy has seen the count, or what it has after waiting.
  static QStringList linesOf(QSignalSpy &spy, int count)
  {
    waitFor([&] { return spy.count() >= count; }, 10000);
    pumpFor(100);
    QStringList lines;
    for (const auto &arguments : spy) {
      lines.append(arguments.at(0).toString());
    }
    return lines;
  }

  QTemporaryDir m_dir;
};

TEST_F(FileTailTest, FollowsAppendedLinesAcrossTruncationAndRotation)
{
  FileTail tail(path("log"), nullptr);
  QSignalSpy lines(&tail, &FileTail::newLine);

  write("log", "one\r\ntw");
  EXPECT_EQ(linesOf(lines, 1), QStringList{"one"}) << "the unterminated line waits for its end";
  write("log", "o\n");
  EXPECT_EQ(linesOf(lines, 2), (QStringList{"one", "two"}));

  write("log", "after the cut\n", QIODevice::WriteOnly | QIODevice::Truncate);
  EXPECT_EQ(linesOf(lines, 3).last(), "after the cut");

  ASSERT_TRUE(QFile::rename(path("log"), path("log.1")));
  write("log", "", QIODevice::WriteOnly);
  write("log", "in the new file\n");
  write("log.1", "in the old file\n");
  const QStringList all = linesOf(lines, 4);
  EXPECT_EQ(all.last(), "in the new file");
  EXPECT_FALSE(all.contains("in the old file"));
}

TEST_F(FileTailTest, SwitchingFilesStartsAtTheNewFilesEnd)
{
  write("other", "old news\n", QIODevice::WriteOnly);
  FileTail tail(path("log"), nullptr);
  QSignalSpy lines(&tail, &FileTail::newLine);
  tail.setWatchedFile(path("other"));
  tail.setWatchedFile(QString());
  write("log", "not followed any more\n");
  write("other", "fresh\n");
  EXPECT_EQ(linesOf(lines, 1), QStringList{"fresh"});
}

} // namespace
