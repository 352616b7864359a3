#include "runtime/Log.h"
#include "runtime/ConsoleLogOutputter.h"
#include "runtime/FileLogOutputter.h"
#include "runtime/StopLogOutputter.h"

#include "support/ArchTestEnvironment.h"
#include "support/LogTestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Level = LogLevel::Level;

// Keeps what it receives; returns what it is told to.
class RecordingOutputter : public ILogOutputter
{
public:
  explicit RecordingOutputter(bool result = true, std::vector<std::string> *order = nullptr,
                              const char *name = "", bool *deleted = nullptr)
      : m_result(result), m_order(order), m_name(name), m_deleted(deleted)
  {
  }
  ~RecordingOutputter() override
  {
    if (m_deleted != nullptr) {
      *m_deleted = true;
    }
  }

  void open(const QString &title) override { titles.push_back(title); }
  void close() override { ++closes; }
  bool write(Level level, const QString &message) override
  {
    if (m_busy.exchange(true)) {
      overlapped = true;
    }
    lines.emplace_back(level, message);
    if (m_order != nullptr) {
      m_order->push_back(m_name);
    }
    m_busy = false;
    return m_result;
  }

  std::vector<std::pair<Level, QString>> lines;
  std::vector<QString> titles;
  int closes = 0;
  bool overlapped = false;

private:
  bool m_result;
  std::vector<std::string> *m_order;
  const char *m_name;
  bool *m_deleted;
  std::atomic<bool> m_busy{false};
};

// A log without its console outputter and with one recorder in the chain.
class LogTest : public testing::Test
{
protected:
  LogTest()
  {
    m_log.pop_front();
    m_log.insert(m_recorder);
  }

  QString only() const
  {
    EXPECT_EQ(m_recorder->lines.size(), 1u);
    return m_recorder->lines.empty() ? QString() : m_recorder->lines.front().second;
  }

  Log m_log{false};
  RecordingOutputter *m_recorder = new RecordingOutputter;
};

const QString kStamp = QStringLiteral(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\] )");

void expectLine(const QString &line, const QString &expectedAfterStamp)
{
  const QRegularExpression pattern("^" + kStamp + QRegularExpression::escape(expectedAfterStamp) + "$");
  EXPECT_TRUE(pattern.match(line).hasMatch()) << line.toStdString();
}

struct LevelCase
{
  const char *format;
  Level level;
  const char *name;
};

class LogLevelLineTest : public LogTest, public testing::WithParamInterface<LevelCase>
{
};

TEST_P(LogLevelLineTest, LineHasTimestampLevelNameAndMessage)
{
  m_log.setFilter(Level::Verbose);
  m_log.print(nullptr, 0, GetParam().format, "text", 7);
  ASSERT_EQ(m_recorder->lines.size(), 1u);
  EXPECT_EQ(m_recorder->lines[0].first, GetParam().level);
  expectLine(m_recorder->lines[0].second, QString(GetParam().name) + ": text 7");
}

INSTANTIATE_TEST_SUITE_P(Levels, LogLevelLineTest,
                         testing::Values(LevelCase{"%z0%s %d", Level::Fatal, "FATAL"},
                                         LevelCase{"%z1%s %d", Level::Error, "ERROR"},
                                         LevelCase{"%z2%s %d", Level::Warning, "WARNING"},
                                         LevelCase{"%z3%s %d", Level::Info, "INFO"},
                                         LevelCase{"%z4%s %d", Level::Debug, "DEBUG"},
                                         LevelCase{"%z5%s %d", Level::Verbose, "VERBOSE"}));

TEST_F(LogTest, SourceFileAndLineFollowOnASecondLine)
{
  m_log.print("src/main.cpp", 42, "%z1failed: %s", "why");
  expectLine(only(), "ERROR: failed: why\n\tsrc/main.cpp:42");
}

TEST_F(LogTest, EmptySourceFileAddsNothing)
{
  m_log.print("", 42, "%z3plain");
  expectLine(only(), "INFO: plain");
}

TEST_F(LogTest, PrintLevelIsWrittenUnchangedAtAnyFilter)
{
  m_log.setFilter(Level::Fatal);
  m_log.print("file.cpp", 3, "%z/raw %s", "line");
  EXPECT_EQ(only(), "raw line");
  EXPECT_EQ(m_recorder->lines[0].first, Level::Print);
}

TEST_F(LogTest, DefaultFilterIsInfo)
{
  EXPECT_EQ(m_log.getFilter(), Level::Info);
  m_log.print(nullptr, 0, "%z4dropped");
  m_log.print(nullptr, 0, "%z3kept");
  expectLine(only(), "INFO: kept");
}

TEST_F(LogTest, FilterPassesExactlyTheLevelsUpToIt)
{
  for (int filter = 0; filter <= 5; ++filter) {
    m_log.setFilter(static_cast<Level>(filter));
    for (int level = 0; level <= 5; ++level) {
      m_recorder->lines.clear();
      const std::string format = "%z" + std::to_string(level) + "x";
      m_log.print(nullptr, 0, format.c_str(), 0);
      EXPECT_EQ(m_recorder->lines.size(), level <= filter ? 1u : 0u)
          << "filter " << filter << " level " << level;
    }
  }
}

TEST_F(LogTest, LongMessagesAreWrittenWhole)
{
  for (int length : {1020, 1021, 1024, 2048, 5000}) {
    m_recorder->lines.clear();
    const std::string text(static_cast<size_t>(length), 'm');
    m_log.print(nullptr, 0, "%z/%s", text.c_str());
    EXPECT_EQ(only().toStdString(), text) << length;
  }
}

TEST_F(LogTest, UnformattableArgumentsStillGiveALine)
{
  // printf cannot encode a lone surrogate: the line keeps its format text.
  m_log.print(nullptr, 0, "%z/value %lc", static_cast<wint_t>(0xD800));
  EXPECT_EQ(only(), "value %lc");
}

TEST_F(LogTest, UTF8MessageIsDecoded)
{
  m_log.print(nullptr, 0, "%z/caf\xC3\xA9");
  EXPECT_EQ(only(), QString::fromUtf8("caf\xC3\xA9"));
}

struct BadFormatCase
{
  const char *format;
  const char *error;
};

class LogBadFormatTest : public LogTest, public testing::WithParamInterface<BadFormatCase>
{
};

TEST_P(LogBadFormatTest, Throws)
{
  try {
    m_log.print(nullptr, 0, GetParam().format);
    FAIL() << "no exception for " << GetParam().format;
  } catch (const std::invalid_argument &e) {
    EXPECT_STREQ(e.what(), GetParam().error);
  }
  EXPECT_TRUE(m_recorder->lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LogBadFormatTest,
    testing::Values(BadFormatCase{"", "invalid format string, too short"},
                    BadFormatCase{"%z", "invalid format string, too short"},
                    BadFormatCase{"abc", "invalid format string, missing priority"},
                    BadFormatCase{"z%3message", "invalid format string, missing priority"},
                    BadFormatCase{"%y3message", "invalid format string, missing priority"}));

struct FilterNameCase
{
  const char *name;
  bool accepted;
  Level level;
};

class LogFilterNameTest : public LogTest, public testing::WithParamInterface<FilterNameCase>
{
};

TEST_P(LogFilterNameTest, SetsTheNamedLevel)
{
  m_log.setFilter(Level::Error);
  EXPECT_EQ(m_log.setFilter(QString(GetParam().name)), GetParam().accepted);
  EXPECT_EQ(m_log.getFilter(), GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(Names, LogFilterNameTest,
                         testing::Values(FilterNameCase{"debug", true, Level::Debug},
                                         FilterNameCase{"VERBOSE", true, Level::Verbose},
                                         FilterNameCase{"Warning", true, Level::Warning},
                                         FilterNameCase{"fatal", true, Level::Fatal},
                                         FilterNameCase{"nonsense", true, Level::Info},
                                         FilterNameCase{"print", true, Level::Info},
                                         FilterNameCase{"", false, Level::Error}));

TEST(LogOutputters, LaterInsertedReceiveFirstAndFalseStopsTheChain)
{
  std::vector<std::string> order;
  Log log(false);
  log.pop_front();
  auto *first = new RecordingOutputter(true, &order, "first");
  auto *stopper = new RecordingOutputter(false, &order, "stopper");
  auto *second = new RecordingOutputter(true, &order, "second");
  auto *always = new RecordingOutputter(false, &order, "always");
  auto *alwaysLater = new RecordingOutputter(false, &order, "alwaysLater");
  log.insert(first);
  log.insert(stopper);
  log.insert(second);
  log.insert(always, true);
  log.insert(alwaysLater, true);
  log.print(nullptr, 0, "%z/line");
  EXPECT_EQ(order, (std::vector<std::string>{"alwaysLater", "always", "second", "stopper"}));
  EXPECT_TRUE(first->lines.empty());
}

TEST(LogOutputters, InsertOpensWithTheProgramName)
{
  Log log(false);
  auto *recorder = new RecordingOutputter;
  log.insert(recorder, true);
  EXPECT_EQ(recorder->titles, std::vector<QString>{"Tolvane"});
}

TEST(LogOutputters, StopOutputterHidesTheOnesInsertedBefore)
{
  Log log(false);
  auto *recorder = new RecordingOutputter;
  log.insert(recorder);
  auto *stop = new StopLogOutputter;
  log.insert(stop);
  log.print(nullptr, 0, "%z3hidden");
  EXPECT_TRUE(recorder->lines.empty());
  log.remove(stop);
  delete stop;
  log.print(nullptr, 0, "%z3seen");
  EXPECT_EQ(recorder->lines.size(), 1u);
}

TEST(LogOutputters, RemoveTakesEveryOccurrenceWithoutDeleting)
{
  bool deleted = false;
  auto *recorder = new RecordingOutputter(true, nullptr, "", &deleted);
  {
    Log log(false);
    log.insert(recorder);
    log.insert(recorder, true);
    log.remove(recorder);
    log.print(nullptr, 0, "%z/gone");
  }
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(recorder->lines.empty());
  delete recorder;
}

TEST(LogOutputters, PopFrontAndDestructionDeleteWithoutClosing)
{
  bool poppedDeleted = false;
  bool chainDeleted = false;
  bool alwaysDeleted = false;
  auto *chain = new RecordingOutputter(true, nullptr, "", &chainDeleted);
  auto *always = new RecordingOutputter(true, nullptr, "", &alwaysDeleted);
  {
    Log log(false);
    log.insert(chain);
    log.insert(new RecordingOutputter(true, nullptr, "", &poppedDeleted));
    log.insert(always, true);
    log.pop_front();
    EXPECT_TRUE(poppedDeleted);
    EXPECT_FALSE(chainDeleted);
    EXPECT_EQ(chain->closes, 0);
  }
  EXPECT_TRUE(chainDeleted);
  EXPECT_TRUE(alwaysDeleted);
}

TEST(LogOutputters, PopFrontOfAnEmptyListDoesNothing)
{
  Log log(false);
  log.pop_front(true);
  log.pop_front();
  log.pop_front();
  log.print(nullptr, 0, "%z/nobody listens");
}

TEST(LogInstance, SingletonIsTheInstanceUntilDestroyed)
{
  // The program's own log steps aside for the test's length: only one log is the singleton.
  struct LogSetAside
  {
    LogSetAside() { g_logTestEnvironment->TearDown(); }
    ~LogSetAside() { g_logTestEnvironment->SetUp(); }
  } aside;
  ASSERT_EQ(Log::getInstance(), nullptr);
  {
    Log other(false);
    EXPECT_EQ(Log::getInstance(), nullptr);
    Log log(true);
    EXPECT_EQ(Log::getInstance(), &log);
  }
  EXPECT_EQ(Log::getInstance(), nullptr);
}

TEST(LogConcurrency, LinesFromManyThreadsArriveWholeAndOneAtATime)
{
  Log log(false);
  log.pop_front();
  auto *recorder = new RecordingOutputter;
  log.insert(recorder);
  const int kThreads = 4;
  const int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) {
        log.print(nullptr, 0, "%z/thread %d line %d", t, i);
      }
    });
  }
  for (std::thread &thread : threads) {
    thread.join();
  }
  EXPECT_FALSE(recorder->overlapped);
  ASSERT_EQ(recorder->lines.size(), static_cast<size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  const QRegularExpression pattern("^thread (\\d) line (\\d+)$");
  for (const auto &line : recorder->lines) {
    const QRegularExpressionMatch m = pattern.match(line.second);
    ASSERT_TRUE(m.hasMatch()) << line.second.toStdString();
    const int t = m.captured(1).toInt();
    EXPECT_EQ(m.captured(2).toInt(), next[t]++);
  }
}

// Sends one standard stream to a temporary file while it lives.
class StreamCapture
{
public:
  explicit StreamCapture(FILE *stream) : m_stream(stream), m_fd(fileno(stream))
  {
    std::fflush(m_stream);
    m_saved = dup(m_fd);
    m_file = std::tmpfile();
    dup2(fileno(m_file), m_fd);
  }
  ~StreamCapture() { restore(); }

  std::string text()
  {
    restore();
    std::string out;
    std::rewind(m_file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) {
      out.append(buffer, n);
    }
    return out;
  }

private:
  void restore()
  {
    if (m_saved >= 0) {
      std::fflush(m_stream);
      dup2(m_saved, m_fd);
      close(m_saved);
      m_saved = -1;
    }
  }

  FILE *m_stream;
  int m_fd;
  int m_saved = -1;
  FILE *m_file = nullptr;
};

struct StreamCase
{
  Level level;
  bool toError;
};

class ConsoleStreamTest : public testing::TestWithParam<StreamCase>
{
};

TEST_P(ConsoleStreamTest, ErrorsAndWarningsGoToStandardErrorOthersToStandardOutput)
{
  ConsoleLogOutputter console;
  StreamCapture out(stdout);
  StreamCapture err(stderr);
  EXPECT_TRUE(console.write(GetParam().level, QString::fromUtf8("m\xC3\xA9ssage")));
  const std::string errText = err.text();
  const std::string outText = out.text();
  EXPECT_EQ(GetParam().toError ? errText : outText, "m\xC3\xA9ssage\n");
  EXPECT_EQ(GetParam().toError ? outText : errText, "");
}

INSTANTIATE_TEST_SUITE_P(Levels, ConsoleStreamTest,
                         testing::Values(StreamCase{Level::Fatal, true}, StreamCase{Level::Error, true},
                                         StreamCase{Level::Warning, true}, StreamCase{Level::Info, false},
                                         StreamCase{Level::Debug, false}, StreamCase{Level::Verbose, false},
                                         StreamCase{Level::Print, false}));

TEST(LogConsole, LogWritesFinishedLinesToTheConsoleByDefault)
{
  Log log(false);
  StreamCapture out(stdout);
  StreamCapture err(stderr);
  log.print(nullptr, 0, "%z1disk %s", "full");
  log.print(nullptr, 0, "%z3all %s", "fine");
  const QRegularExpression errLine("^" + kStamp + "ERROR: disk full\n$");
  const QRegularExpression outLine("^" + kStamp + "INFO: all fine\n$");
  const QString errText = QString::fromStdString(err.text());
  const QString outText = QString::fromStdString(out.text());
  EXPECT_TRUE(errLine.match(errText).hasMatch()) << errText.toStdString();
  EXPECT_TRUE(outLine.match(outText).hasMatch()) << outText.toStdString();
}

class FileLogTest : public testing::Test
{
protected:
  QString path(const char *name) const { return m_dir.filePath(name); }

  static QByteArray contents(const QString &file)
  {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir m_dir;
};

TEST_F(FileLogTest, AppendsLinesToTheFile)
{
  QFile existing(path("core.log"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("earlier\n");
  existing.close();
  FileLogOutputter file(path("core.log"));
  EXPECT_TRUE(file.write(Level::Info, QString::fromUtf8("first \xC3\xA9")));
  EXPECT_TRUE(file.write(Level::Error, "second"));
  EXPECT_EQ(contents(path("core.log")), "earlier\nfirst \xC3\xA9\nsecond\n");
}

TEST_F(FileLogTest, UnopenableFileKeepsTheConsoleCopy)
{
  const QString folder = path("missing");
  Log log(false);
  log.pop_front();
  auto *console = new RecordingOutputter;
  log.insert(console);
  log.insert(new FileLogOutputter(folder + "/core.log"));

  log.print(nullptr, 0, "%z/while the folder is missing");
  ASSERT_EQ(console->lines.size(), 1u);
  EXPECT_EQ(console->lines[0].second, "while the folder is missing");

  // Each line tries the file again.
  ASSERT_TRUE(QDir().mkpath(folder));
  log.print(nullptr, 0, "%z/once it exists");
  EXPECT_EQ(console->lines.size(), 2u);
  EXPECT_EQ(contents(folder + "/core.log"), "once it exists\n");
}

TEST_F(FileLogTest, FileIsMovedAsideOnceItExceedsOneMebibyte)
{
  const QString log = path("core.log");
  const QString older = log + ".1";
  QFile stale(older);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("stale rotation\n");
  stale.close();

  FileLogOutputter file(log);
  const QString line(1023, 'a'); // 1024 bytes with its newline
  for (int i = 0; i < 1024; ++i) {
    ASSERT_TRUE(file.write(Level::Info, line));
  }
  // Exactly 1 MiB is not above the limit.
  EXPECT_EQ(QFileInfo(log).size(), FileLogOutputter::kMaxFileSize);
  EXPECT_EQ(contents(older), "stale rotation\n");

  ASSERT_TRUE(file.write(Level::Info, "the last line"));
  EXPECT_FALSE(QFile::exists(log));
  const QByteArray rotated = contents(older);
  EXPECT_EQ(rotated.size(), FileLogOutputter::kMaxFileSize + 14);
  EXPECT_TRUE(rotated.endsWith(QByteArray(1023, 'a') + "\nthe last line\n"));

  ASSERT_TRUE(file.write(Level::Info, "a new file"));
  EXPECT_EQ(contents(log), "a new file\n");
  EXPECT_EQ(contents(older).size(), rotated.size());
}

TEST_F(FileLogTest, FileMayBeDeletedBetweenLines)
{
  FileLogOutputter file(path("core.log"));
  ASSERT_TRUE(file.write(Level::Info, "one"));
  ASSERT_TRUE(QFile::remove(path("core.log")));
  ASSERT_TRUE(file.write(Level::Info, "two"));
  EXPECT_EQ(contents(path("core.log")), "two\n");
}

} // namespace
