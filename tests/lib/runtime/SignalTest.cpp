#include "ThreadTestSupport.h"
#include "runtime/Arch.h"
#include "runtime/CondVar.h"
#include "runtime/Lock.h"
#include "runtime/Mutex.h"
#include "runtime/ThreadException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ThreadSignal = IArchMultithread::ThreadSignal;

constexpr ThreadSignal kAllSignals[] = {IArchMultithread::Interrupt, IArchMultithread::Terminate,
                                        IArchMultithread::Hangup, IArchMultithread::User};

// Signals are sent to the process only once the layer's signal thread runs and every other
// thread blocks them, so that none can end the test program.
class SignalTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(startThread([] {}).wait(10));
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR2}) {
      ASSERT_TRUE(sigismember(&mask, signal)) << "signal " << signal << " not blocked";
    }
  }

  // Signals of a test may still be on their way when it ends; without a handler SIGINT and
  // SIGTERM would cancel the main thread in a later test.
  void TearDown() override
  {
    for (ThreadSignal signal : kAllSignals) {
      Arch::getInstance()->setSignalHandler(signal, &ignore, nullptr);
    }
  }

  static void ignore(ThreadSignal, void *) {}

  static void send(int signal) { ASSERT_EQ(kill(getpid(), signal), 0); }
};

// Ends the test program when a test hangs, so that a deadlock is reported as a failure.
class Watchdog
{
public:
  explicit Watchdog(int seconds)
      : m_thread([this, seconds] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
            std::fputs("watchdog: test hung\n", stderr);
            std::abort();
          }
        })
  {
  }

  ~Watchdog()
  {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_finished = true;
    }
    m_done.notify_all();
    m_thread.join();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_thread;
};

struct Recorder
{
  std::atomic<int> calls{0};
  std::atomic<int> lastSignal{-1};
  std::atomic<IArchMultithread::ThreadID> handlerThread{0};
};

void record(ThreadSignal signal, void *userData)
{
  auto *recorder = static_cast<Recorder *>(userData);
  // Asking the layer for the current thread takes its table lock: a handler called with that
  // lock held would hang here.
  recorder->handlerThread = Thread::getCurrentThread().getID();
  recorder->lastSignal = signal;
  ++recorder->calls;
}

struct SignalCase
{
  const char *name;
  int number;
  ThreadSignal signal;
};

void PrintTo(const SignalCase &signalCase, std::ostream *out)
{
  *out << signalCase.name;
}

class SignalDelivery : public SignalTest, public ::testing::WithParamInterface<SignalCase>
{
};

TEST_P(SignalDelivery, ReachesItsHandlerOnTheSignalThread)
{
  Watchdog watchdog(60);
  Recorder recorder;
  Arch::getInstance()->setSignalHandler(GetParam().signal, &record, &recorder);

  send(GetParam().number);

  ASSERT_TRUE(eventually([&] { return recorder.calls.load() > 0; }));
  EXPECT_EQ(recorder.lastSignal.load(), GetParam().signal);
  EXPECT_NE(recorder.handlerThread.load(), Thread::getCurrentThread().getID());
  EXPECT_NE(recorder.handlerThread.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDelivery,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, IArchMultithread::Interrupt},
                                           SignalCase{"SIGTERM", SIGTERM, IArchMultithread::Terminate},
                                           SignalCase{"SIGHUP", SIGHUP, IArchMultithread::Hangup},
                                           SignalCase{"SIGUSR2", SIGUSR2, IArchMultithread::User}),
                         [](const ::testing::TestParamInfo<SignalCase> &info) { return info.param.name; });

TEST_F(SignalTest, HangupAndUserSignalWithoutHandlerDoNothing)
{
  Watchdog watchdog(60);
  Recorder fence;
  Arch::getInstance()->setSignalHandler(IArchMultithread::Hangup, nullptr, nullptr);
  Arch::getInstance()->setSignalHandler(IArchMultithread::User, nullptr, nullptr);
  Arch::getInstance()->setSignalHandler(IArchMultithread::Terminate, &record, &fence);

  send(SIGHUP);
  send(SIGUSR2);
  // Pending signals are taken lowest number first, so SIGTERM comes after the other two.
  send(SIGTERM);

  ASSERT_TRUE(eventually([&] { return fence.calls.load() > 0; }));
  EXPECT_NO_THROW(Thread::testCancel());
}

void expectDefaultSignalCancelsMainThread(int signal)
{
  // The main thread waits on a condition that nobody signals; with no handler installed the
  // signal cancels it.
  Mutex mutex;
  CondVarBase cond(&mutex);
  Lock lock(&mutex);
  kill(getpid(), signal);
  const double start = Arch::time();
  try {
    while (Arch::time() - start < 10) {
      cond.wait(-1);
    }
  } catch (const ThreadCancelException &) {
    std::_Exit(Arch::time() - start < 2 ? 0 : 2);
  }
  std::_Exit(1);
}

class DefaultSignal : public SignalTest, public ::testing::WithParamInterface<SignalCase>
{
};

TEST_P(DefaultSignal, CancelsTheMainThreadWithoutHandler)
{
  // Run in a fresh process: the main thread can be cancelled only once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(expectDefaultSignalCancelsMainThread(GetParam().number), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, DefaultSignal,
                         ::testing::Values(SignalCase{"SIGINT", SIGINT, IArchMultithread::Interrupt},
                                           SignalCase{"SIGTERM", SIGTERM, IArchMultithread::Terminate}),
                         [](const ::testing::TestParamInfo<SignalCase> &info) { return info.param.name; });

struct Counter
{
  Mutex mutex;
  CondVar<int> count{&mutex, 0};
};

void countUnderLock(ThreadSignal, void *userData)
{
  // Like the event queue's handler: takes a mutex that waiting threads hold while they call
  // the thread layer.
  auto *counter = static_cast<Counter *>(userData);
  Lock lock(&counter->count);
  counter->count = counter->count + 1;
  counter->count.broadcast();
}

TEST_F(SignalTest, BurstOfSignalsDuringWaitsNeverHangs)
{
  Watchdog watchdog(120);
  Counter counter;
  for (ThreadSignal signal : kAllSignals) {
    Arch::getInstance()->setSignalHandler(signal, &countUnderLock, &counter);
  }

  std::vector<Thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.push_back(startThread([&] {
      Lock lock(&counter.count);
      for (;;) {
        counter.count.wait(-1);
      }
    }));
    // Holds the handler's mutex while it enters the thread layer, again and again.
    waiters.push_back(startThread([&] {
      for (;;) {
        Lock lock(&counter.count);
        Thread::testCancel();
        counter.count.wait(0.001);
      }
    }));
    waiters.push_back(startThread([] {
      for (;;) {
        Arch::sleep(0.01);
      }
    }));
  }

  for (int i = 0; i < 300; ++i) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR2}) {
      send(signal);
    }
    if (i % 50 == 0) {
      Arch::sleep(0.01);
    }
  }

  {
    Lock lock(&counter.count);
    const double deadline = Arch::time() + 60;
    while (counter.count < 4 && Arch::time() < deadline) {
      counter.count.wait(-1);
    }
    EXPECT_GE(counter.count, 4);
  }

  for (Thread &waiter : waiters) {
    waiter.cancel();
  }
  for (Thread &waiter : waiters) {
    EXPECT_TRUE(waiter.wait(30));
  }
}

std::atomic<int> g_handlersEntered{0};
std::atomic<bool> g_releaseHandlers{false};
std::atomic<int> g_handlersFinished{0};

void blockUntilReleased(ThreadSignal, void *)
{
  ++g_handlersEntered;
  while (!g_releaseHandlers) {
    std::this_thread::yield();
  }
  ++g_handlersFinished;
}

TEST_F(SignalTest, RemovingAHandlerWaitsUntilEveryRunningCallHasReturned)
{
  Watchdog watchdog(60);
  g_handlersEntered = 0;
  g_releaseHandlers = false;
  g_handlersFinished = 0;
  Arch::getInstance()->setSignalHandler(IArchMultithread::Hangup, &blockUntilReleased, nullptr);
  // One call on the signal thread and one made directly by another thread.
  send(SIGHUP);
  std::thread direct([] { Arch::getInstance()->raiseSignal(IArchMultithread::Hangup); });
  ASSERT_TRUE(eventually([] { return g_handlersEntered.load() == 2; }));

  std::atomic<bool> removed{false};
  int finishedWhenRemoved = 0;
  Thread remover = startThread([&] {
    Arch::getInstance()->setSignalHandler(IArchMultithread::Hangup, nullptr, nullptr);
    finishedWhenRemoved = g_handlersFinished;
    removed = true;
  });

  Arch::sleep(0.2);
  EXPECT_FALSE(removed);
  g_releaseHandlers = true;
  ASSERT_TRUE(remover.wait(10));
  direct.join();
  EXPECT_EQ(finishedWhenRemoved, 2);
}

void removeItself(ThreadSignal signal, void *userData)
{
  Arch::getInstance()->setSignalHandler(signal, nullptr, nullptr);
  static_cast<std::atomic<int> *>(userData)->fetch_add(1);
}

TEST_F(SignalTest, HandlerMayRemoveItself)
{
  Watchdog watchdog(60);
  std::atomic<int> calls{0};
  Arch::getInstance()->setSignalHandler(IArchMultithread::User, &removeItself, &calls);
  send(SIGUSR2);
  ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));

  // Removed: a further SIGUSR2 does nothing; a later handled signal shows it was taken.
  Recorder fence;
  Arch::getInstance()->setSignalHandler(IArchMultithread::Terminate, &record, &fence);
  send(SIGUSR2);
  send(SIGTERM);
  ASSERT_TRUE(eventually([&] { return fence.calls.load() > 0; }));
  EXPECT_EQ(calls.load(), 1);
}

} // namespace
