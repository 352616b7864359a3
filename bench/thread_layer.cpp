// Costs of the thread layer: locking, the event buffer's hand-over, and how long a blocked
// thread takes to leave by cancellation (the layer promises about 0.1 s at most).

#include "runtime/Arch.h"
#include "runtime/CondVarBase.h"
#include "runtime/Event.h"
#include "runtime/Lock.h"
#include "runtime/Mutex.h"
#include "runtime/SimpleEventQueueBuffer.h"
#include "runtime/TMethodJob.h"
#include "runtime/Thread.h"
#include "runtime/ThreadException.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace {

// Blocks in one wait until cancelled and notes when the cancellation arrived.
struct Blocker
{
  std::function<void()> block;
  std::atomic<bool> entered{false};
  std::atomic<double> caught{0.0};

  void run(void *)
  {
    entered = true;
    try {
      block();
    } catch (const ThreadCancelException &) {
      caught = Arch::time();
      throw;
    }
  }
};

void BM_LockUnlock(benchmark::State &state)
{
  Mutex mutex;
  for (auto _ : state) {
    Lock lock(&mutex);
  }
}
BENCHMARK(BM_LockUnlock);

void BM_EventBufferAddThenGet(benchmark::State &state)
{
  SimpleEventQueueBuffer buffer;
  Event event;
  std::uint32_t id = 0;
  for (auto _ : state) {
    buffer.addEvent(id);
    buffer.getEvent(event, id);
  }
}
BENCHMARK(BM_EventBufferAddThenGet);

// Seconds from the cancellation request until the blocked thread has caught it.
void measureCancellation(benchmark::State &state, const std::function<void()> &block)
{
  for (auto _ : state) {
    Blocker blocker{block};
    Thread thread(std::make_unique<TMethodJob<Blocker>>(&blocker, &Blocker::run));
    while (!blocker.entered) {
      Arch::sleep(0.001);
    }
    // Let the thread get into its wait.
    Arch::sleep(0.05);
    const double requested = Arch::time();
    thread.cancel();
    thread.wait();
    state.SetIterationTime(blocker.caught - requested);
  }
}

void BM_CancelSleepingThread(benchmark::State &state)
{
  measureCancellation(state, [] { Arch::sleep(3600); });
}
BENCHMARK(BM_CancelSleepingThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CancelConditionWait(benchmark::State &state)
{
  measureCancellation(state, [] {
    Mutex mutex;
    CondVarBase cond(&mutex);
    Lock lock(&mutex);
    for (;;) {
      cond.wait(-1);
    }
  });
}
BENCHMARK(BM_CancelConditionWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
  Arch arch;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
