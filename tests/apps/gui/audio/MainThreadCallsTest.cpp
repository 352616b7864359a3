// Calls handed to the main thread from other threads: where they run, in which order, and who
// destroys what they captured. Run under ThreadSanitizer, these show it the hand-off itself.

#include "gui/audio/MainThreadCalls.h"
#include "apps/gui/GuiTestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace audio_test {
namespace {

using brimlock::audio::MainThreadCalls;

class MainThreadCallsTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { ensureApplication(); }
};

TEST_F(MainThreadCallsTest, CallsFromManyThreadsRunOnTheMainThreadInTheOrderEachThreadPosted)
{
  constexpr int kThreads = 4;
  constexpr int kCalls = 300;
  struct Ran
  {
    int thread = 0;
    int index = 0;
    bool onMainThread = false;
  };
  // Touched by the calls alone, so only on the main thread.
  auto ran = std::make_shared<std::vector<Ran>>();
  QThread *const mainThread = QThread::currentThread();

  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([t, ran, mainThread] {
      for (int i = 0; i < kCalls; ++i) {
        // Captures that share their data with copies (text, bytes, a shared pointer): the poster
        // lets go of its own before the main thread reads them.
        const QString text = QString::number(t) + QLatin1Char(':') + QString::number(i);
        const QByteArray bytes = text.toUtf8();
        MainThreadCalls::post([t, i, text, bytes, ran, mainThread] {
          ASSERT_EQ(text, QString::fromUtf8(bytes));
          ran->push_back({t, i, QThread::currentThread() == mainThread});
        });
      }
    });
  }
  ASSERT_TRUE(waitFor([&] { return ran->size() == static_cast<std::size_t>(kThreads * kCalls); }));
  for (std::thread &poster : posters) {
    poster.join();
  }

  std::vector<int> next(kThreads, 0);
  for (const Ran &call : *ran) {
    EXPECT_TRUE(call.onMainThread);
    EXPECT_EQ(call.index, next[call.thread]) << "thread " << call.thread;
    next[call.thread] = call.index + 1;
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kCalls));
}

TEST_F(MainThreadCallsTest, ACallThatRunsANestedEventLoopIsNotOvertakenByLaterCalls)
{
  auto order = std::make_shared<QStringList>();
  MainThreadCalls::post([order] {
    order->append(QStringLiteral("first"));
    MainThreadCalls::post([order] { order->append(QStringLiteral("third")); });
    QCoreApplication::processEvents();
  });
  MainThreadCalls::post([order] { order->append(QStringLiteral("second")); });

  ASSERT_TRUE(waitFor([&] { return order->size() == 3; }));
  EXPECT_EQ(order->join(QLatin1Char(',')), QStringLiteral("first,second,third"));
}

// Records on which threads a live capture (not a moved-from shell) is destroyed.
struct DestructionProbe
{
  struct Record
  {
    std::mutex mutex;
    std::vector<QThread *> destroyedOn;
  };

  explicit DestructionProbe(std::shared_ptr<Record> r) : record(std::move(r)) {}
  DestructionProbe(const DestructionProbe &) = default;
  DestructionProbe(DestructionProbe &&other) noexcept : record(other.record) { other.live = false; }
  DestructionProbe &operator=(const DestructionProbe &) = delete;
  DestructionProbe &operator=(DestructionProbe &&) = delete;
  ~DestructionProbe()
  {
    if (live) {
      const std::lock_guard lock(record->mutex);
      record->destroyedOn.push_back(QThread::currentThread());
    }
  }

  std::shared_ptr<Record> record;
  bool live = true;
};

TEST_F(MainThreadCallsTest, ThePosterKeepsNoCopyAndTheMainThreadDestroysTheCall)
{
  auto record = std::make_shared<DestructionProbe::Record>();
  auto ran = std::make_shared<bool>(false);
  std::thread poster(
      [record, ran] { MainThreadCalls::post([probe = DestructionProbe(record), ran] { *ran = true; }); });
  poster.join();
  {
    const std::lock_guard lock(record->mutex);
    EXPECT_TRUE(record->destroyedOn.empty()) << "the poster destroyed a live copy of the call";
  }

  ASSERT_TRUE(waitFor([&] {
    const std::lock_guard lock(record->mutex);
    return !record->destroyedOn.empty();
  }));
  EXPECT_TRUE(*ran);
  const std::lock_guard lock(record->mutex);
  EXPECT_EQ(record->destroyedOn, std::vector<QThread *>{QThread::currentThread()});
}

} // namespace
} // namespace audio_test
