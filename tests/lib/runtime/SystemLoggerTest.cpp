#include "runtime/SystemLogger.h"
#include "runtime/ILogOutputter.h"
#include "runtime/Log.h"

#include "support/ArchTestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

class CountingOutputter : public ILogOutputter
{
public:
  void open(const QString &) override {}
  void close() override {}
  bool write(LogLevel::Level, const QString &message) override
  {
    lines.push_back(message);
    return true;
  }
  std::vector<QString> lines;
};

// The system logger works on the process-wide log: the program's own when it
// keeps one, else one made for the test.
class SystemLoggerTest : public testing::TestWithParam<bool>
{
protected:
  SystemLoggerTest()
  {
    if (Log::getInstance() == nullptr) {
      m_ownLog.emplace(true);
    }
    Log::getInstance()->insert(m_console);
  }
  ~SystemLoggerTest() override
  {
    Log::getInstance()->remove(m_console);
    delete m_console;
  }

  std::optional<Log> m_ownLog;
  CountingOutputter *m_console = new CountingOutputter;
};

TEST_P(SystemLoggerTest, HidesTheEarlierOutputtersOnlyWhenAskedAndOnlyWhileItLives)
{
  const bool stopConsole = GetParam();
  {
    SystemLogger syslog("tolvane-tests", stopConsole);
    Log::getInstance()->print(nullptr, 0, "%z/tolvane test line from the system logger test");
    EXPECT_EQ(m_console->lines.size(), stopConsole ? 0u : 1u);
  }
  m_console->lines.clear();
  Log::getInstance()->print(nullptr, 0, "%z/after the system logger");
  EXPECT_EQ(m_console->lines, std::vector<QString>{"after the system logger"});
}

INSTANTIATE_TEST_SUITE_P(StopConsole, SystemLoggerTest, testing::Bool());

} // namespace
