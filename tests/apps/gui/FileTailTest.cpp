#include "gui/FileTail.h"

#include "GuiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using brimlock::gui::FileTail;

namespace {

class FileTailTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ensureApplication();
    ASSERT_TRUE(m_dir.isValid());
    write("");
  }

  QString path() const { return m_dir.filePath(QStringLiteral("core.log")); }

  void write(const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate)
  {
    QFile file(path());
    ASSERT_TRUE(file.open(mode));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  void append(const QByteArray &bytes) { write(bytes, QIODevice::WriteOnly | QIODevice::Append); }

  std::unique_ptr<FileTail> follow()
  {
    auto tail = std::make_unique<FileTail>(path(), nullptr);
    QObject::connect(tail.get(), &FileTail::newLine, [this](const QString &line) { m_lines << line; });
    return tail;
  }

  // Waits for exactly the expected lines; a line more than expected fails too.
  void expectLines(const QStringList &expected)
  {
    EXPECT_TRUE(waitFor([&] { return m_lines.size() >= expected.size(); }, 30000))
        << m_lines.join('|').toStdString();
    // Give a stray extra line the chance to arrive.
    pumpFor(200);
    EXPECT_EQ(m_lines, expected);
    m_lines.clear();
  }

  QTemporaryDir m_dir;
  QStringList m_lines;
};

TEST_F(FileTailTest, ReportsOnlyLinesAppendedAfterFollowingBegan)
{
  QByteArray existing;
  for (int i = 0; i < 10; ++i) {
    existing += "old " + QByteArray::number(i) + "\n";
  }
  write(existing);
  const auto tail = follow();

  append("first\nsecond\r\n");
  expectLines({QStringLiteral("first"), QStringLiteral("second")});
  append("third\n");
  expectLines({QStringLiteral("third")});
}

TEST_F(FileTailTest, KeepsALineUntilItsEndArrives)
{
  const auto tail = follow();
  append("half of a");
  pumpFor(300);
  EXPECT_TRUE(m_lines.isEmpty());
  append(" line\nnext\n");
  expectLines({QStringLiteral("half of a line"), QStringLiteral("next")});
}

TEST_F(FileTailTest, StartsAgainAtTheBeginningOfATruncatedFile)
{
  write("a long line that was there before\n");
  const auto tail = follow();
  append("one\n");
  expectLines({QStringLiteral("one")});

  write("cut\n");
  expectLines({QStringLiteral("cut")});
  append("after the cut\n");
  expectLines({QStringLiteral("after the cut")});
}

TEST_F(FileTailTest, FollowsTheNewFileAfterRotation)
{
  const auto tail = follow();
  append("before\n");
  expectLines({QStringLiteral("before")});

  append("last of the old file\n");
  ASSERT_TRUE(QFile::rename(path(), path() + ".1"));
  write("first of the new file\n");
  expectLines({QStringLiteral("last of the old file"), QStringLiteral("first of the new file")});

  append("more\n");
  expectLines({QStringLiteral("more")});
}

TEST_F(FileTailTest, SwitchingFilesDropsTheOldOne)
{
  const auto tail = follow();
  const QString other = m_dir.filePath(QStringLiteral("service.log"));
  {
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("already there\n");
  }
  tail->setWatchedFile(other);
  append("to the old file\n");
  {
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("to the new file\n");
  }
  expectLines({QStringLiteral("to the new file")});
}

} // namespace
