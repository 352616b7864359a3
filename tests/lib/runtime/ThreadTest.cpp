#include "runtime/Thread.h"

#include "ThreadTestSupport.h"
#include "runtime/ILogOutputter.h"
#include "runtime/Log.h"
#include "runtime/MTException.h"
#include "runtime/TMethodJob.h"
#include "support/LogTestEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <ostream>
#include <stdexcept>

namespace {

TEST(Thread, ExitEndsTheThreadWithItsResult)
{
  static int value = 42;
  Thread thread = startThread([] { Thread::exit(&value); });
  EXPECT_EQ(thread.getResult(), &value);
}

TEST(Thread, ReturningJobEndsWithEmptyResult)
{
  Thread thread = startThread([] {});
  EXPECT_EQ(thread.getResult(), nullptr);
  EXPECT_TRUE(thread.wait(0));
}

struct Target
{
  std::atomic<void *> received{nullptr};
  std::atomic<int> calls{0};
  void work(void *arg)
  {
    received = arg;
    ++calls;
  }
};

TEST(TMethodJob, CallsTheMemberWithItsArgument)
{
  Target target;
  int argument = 0;
  Thread thread(std::make_unique<TMethodJob<Target>>(&target, &Target::work, &argument));
  ASSERT_TRUE(thread.wait(10));
  EXPECT_EQ(target.calls.load(), 1);
  EXPECT_EQ(target.received.load(), &argument);
}

TEST(TMethodJob, WithoutObjectDoesNothing)
{
  TMethodJob<Target> job(nullptr, &Target::work);
  EXPECT_NO_THROW(job.run());
}

class CountedJob : public IJob
{
public:
  explicit CountedJob(std::atomic<int> *alive) : m_alive(alive) { ++*m_alive; }
  ~CountedJob() override { --*m_alive; }
  void run() override {}

private:
  std::atomic<int> *m_alive;
};

TEST(Thread, DeletesItsJobWhenItEnds)
{
  std::atomic<int> alive{0};
  Thread thread(std::make_unique<CountedJob>(&alive));
  ASSERT_TRUE(thread.wait(10));
  EXPECT_EQ(alive.load(), 0);
}

TEST(Thread, CurrentThreadEqualsItselfAndDiffersFromOthers)
{
  Thread self = Thread::getCurrentThread();
  EXPECT_TRUE(self == Thread::getCurrentThread());
  Thread other = startThread([] {});
  EXPECT_FALSE(self == other);
  other.wait(10);
}

// Receives every line of the process's log while it lives, at the Verbose filter.
class LogCapture
{
public:
  LogCapture() : m_previousFilter(Log::getInstance()->getFilter())
  {
    Log::getInstance()->setFilter(LogLevel::Level::Verbose);
    Log::getInstance()->insert(&m_outputter, true);
  }

  ~LogCapture()
  {
    Log::getInstance()->remove(&m_outputter);
    Log::getInstance()->setFilter(m_previousFilter);
  }

  int count(const QString &text) const
  {
    std::lock_guard<std::mutex> lock(m_outputter.mutex);
    int found = 0;
    for (const QString &line : m_outputter.lines) {
      found += line.contains(text) ? 1 : 0;
    }
    return found;
  }

private:
  struct Outputter : ILogOutputter
  {
    void open(const QString &) override {}
    void close() override {}
    bool write(LogLevel::Level, const QString &message) override
    {
      std::lock_guard<std::mutex> lock(mutex);
      lines.append(message);
      return true;
    }

    mutable std::mutex mutex;
    QStringList lines;
  };

  LogLevel::Level m_previousFilter;
  Outputter m_outputter;
};

QString hexID(const Thread &thread)
{
  return QString("0x%1").arg(thread.getID(), 8, 16, QChar('0'));
}

TEST(Thread, TracesEntryAndExitWithItsIdInEightHexDigits)
{
  LogCapture capture;
  Thread thread = startThread([] {});
  ASSERT_TRUE(thread.wait(10));
  EXPECT_EQ(capture.count("VERBOSE: thread " + hexID(thread) + " entry"), 1);
  EXPECT_EQ(capture.count("VERBOSE: thread " + hexID(thread) + " exit"), 1);
}

TEST(Thread, TracesExitAndCancellation)
{
  LogCapture capture;
  static int value = 1;
  Thread exited = startThread([] { Thread::exit(&value); });
  ASSERT_TRUE(exited.wait(10));
  Thread cancelled = startThread([] {
    for (;;) {
      Arch::sleep(0.01);
    }
  });
  cancelled.cancel();
  ASSERT_TRUE(cancelled.wait(10));

  char result[32];
  std::snprintf(result, sizeof(result), "%p", static_cast<void *>(&value));
  EXPECT_EQ(capture.count("caught exit on thread " + hexID(exited) + ", result " + result), 1);
  EXPECT_EQ(capture.count("caught cancel on thread " + hexID(cancelled)), 1);
  EXPECT_EQ(capture.count("thread " + hexID(exited) + " exit"), 0);
}

// A job that ends by an unexpected exception is reported on the log; the process then ends
// rather than running on with a dead thread.
struct EscapeCase
{
  const char *name;
  std::function<void()> thrower;
  const char *line;
};

void PrintTo(const EscapeCase &escapeCase, std::ostream *out)
{
  *out << escapeCase.name;
}

const EscapeCase kEscapeCases[] = {
    {"BaseException", [] { throw MTThreadUnavailableException(); },
     "ERROR: exception on thread 0x[0-9a-f]{8}: cannot create thread"},
    {"StandardException", [] { throw std::runtime_error("disk on fire"); },
     "ERROR: standard exception on thread 0x[0-9a-f]{8}: disk on fire"},
    {"NonException", [] { throw 7; }, "ERROR: non-exception throw on thread 0x[0-9a-f]{8}: <unknown>"},
};

class ThreadEscape : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(ThreadEscape, IsLoggedThenEndsTheProcess)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto thrower = GetParam().thrower;
  EXPECT_DEATH(
      {
        Thread thread = startThread(thrower);
        thread.wait(30);
      },
      GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Escapes, ThreadEscape, ::testing::ValuesIn(kEscapeCases),
                         [](const ::testing::TestParamInfo<EscapeCase> &info) { return info.param.name; });

} // namespace
