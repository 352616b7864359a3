// The system log is observed by replacing the C library's syslog entry points in this test
// program with recorders.

#include "runtime/Arch.h"
#include "support/ArchTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

struct Entry
{
  int priority;
  std::string text;
};

struct SystemLogRecorder
{
  std::mutex mutex;
  const char *ident = nullptr;
  int option = -1;
  int facility = -1;
  bool open = false;
  std::vector<Entry> entries;
};

SystemLogRecorder &recorder()
{
  static SystemLogRecorder instance;
  return instance;
}

void recordEntry(int priority, const char *format, va_list args)
{
  char text[4096];
  std::vsnprintf(text, sizeof(text), format, args);
  std::lock_guard<std::mutex> lock(recorder().mutex);
  recorder().entries.push_back({priority, text});
}

} // namespace

extern "C" void openlog(const char *ident, int option, int facility)
{
  std::lock_guard<std::mutex> lock(recorder().mutex);
  recorder().ident = ident;
  recorder().option = option;
  recorder().facility = facility;
  recorder().open = true;
}

extern "C" void closelog()
{
  std::lock_guard<std::mutex> lock(recorder().mutex);
  recorder().open = false;
}

extern "C" void syslog(int priority, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  recordEntry(priority, format, args);
  va_end(args);
}

extern "C" void __syslog_chk(int priority, int, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  recordEntry(priority, format, args);
  va_end(args);
}

namespace {

class SystemLog : public ::testing::Test
{
protected:
  void SetUp() override
  {
    std::lock_guard<std::mutex> lock(recorder().mutex);
    recorder().entries.clear();
  }

  static std::vector<Entry> entries()
  {
    std::lock_guard<std::mutex> lock(recorder().mutex);
    return recorder().entries;
  }
};

TEST_F(SystemLog, OpensUnderTheNameWithDaemonFacility)
{
  Arch::getInstance()->openLog(QString("Tolvane") + QString(" core"));
  // Churn the heap: the system log keeps the identity's address, so it must stay valid.
  std::vector<std::string> churn(100, std::string(64, 'x'));
  {
    std::lock_guard<std::mutex> lock(recorder().mutex);
    EXPECT_TRUE(recorder().open);
    EXPECT_STREQ(recorder().ident, "Tolvane core");
    EXPECT_EQ(recorder().option, 0);
    EXPECT_EQ(recorder().facility, LOG_DAEMON);
  }
  Arch::getInstance()->closeLog();
  std::lock_guard<std::mutex> lock(recorder().mutex);
  EXPECT_FALSE(recorder().open);
}

struct PriorityCase
{
  LogLevel::Level level;
  int priority;
};

void PrintTo(const PriorityCase &priorityCase, std::ostream *out)
{
  *out << static_cast<int>(priorityCase.level) << " -> " << priorityCase.priority;
}

class SystemLogPriority : public SystemLog, public ::testing::WithParamInterface<PriorityCase>
{
};

TEST_P(SystemLogPriority, LevelMapsToPriority)
{
  Arch::getInstance()->writeLog(GetParam().level, "line");
  const std::vector<Entry> written = entries();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].priority, GetParam().priority);
  EXPECT_EQ(written[0].text, "line");
}

// A fatal line must not be hidden at debug priority.
INSTANTIATE_TEST_SUITE_P(Levels, SystemLogPriority,
                         ::testing::Values(PriorityCase{LogLevel::Level::Fatal, LOG_CRIT},
                                           PriorityCase{LogLevel::Level::Error, LOG_ERR},
                                           PriorityCase{LogLevel::Level::Warning, LOG_WARNING},
                                           PriorityCase{LogLevel::Level::Info, LOG_INFO},
                                           PriorityCase{LogLevel::Level::Debug, LOG_DEBUG},
                                           PriorityCase{LogLevel::Level::Verbose, LOG_DEBUG},
                                           PriorityCase{LogLevel::Level::Print, LOG_DEBUG}));

TEST_F(SystemLog, MessageIsWrittenLiterallyInTheLocalEncoding)
{
  const QString message = QString::fromUtf8("100% %s %n caf\u00e9");
  Arch::getInstance()->writeLog(LogLevel::Level::Info, message);
  const std::vector<Entry> written = entries();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].text, message.toLocal8Bit().toStdString());
}

} // namespace
