// Throughput and cross-thread latency of the event queue: events posted with addEvent on one or
// more threads and dispatched by the loop thread to a handler.

#include "runtime/Arch.h"
#include "runtime/EventQueue.h"
#include "runtime/Log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using brimlock::EventTypes;

namespace {

// The platform object and the log, made once as the program's main makes them.
void ensureRuntime()
{
  static Arch arch;
  static Log log(true);
}

// An event queue whose loop runs on its own thread for the life of the object.
class RunningQueue
{
public:
  explicit RunningQueue(IEventQueue::Handler handler)
  {
    m_queue.addHandler(EventTypes::StreamInputReady, &m_target, std::move(handler));
    m_loop = std::thread([this] { m_queue.loop(); });
    m_queue.waitForReady();
  }
  ~RunningQueue()
  {
    m_queue.addEvent(Event(EventTypes::Quit));
    m_loop.join();
  }

  void post() { m_queue.addEvent(Event(EventTypes::StreamInputReady, &m_target)); }

private:
  EventQueue m_queue;
  int m_target = 0;
  std::thread m_loop;
};

// Events per second through addEvent and dispatch, posted by state.range(0) threads at once.
void BM_PostAndDispatch(benchmark::State &state)
{
  ensureRuntime();
  const int posters = static_cast<int>(state.range(0));
  constexpr int PerPoster = 20000;
  std::atomic<long> handled{0};
  RunningQueue queue([&handled](const Event &) { handled.fetch_add(1, std::memory_order_relaxed); });

  long expected = 0;
  for (auto _ : state) {
    expected += static_cast<long>(posters) * PerPoster;
    std::vector<std::thread> threads;
    for (int t = 0; t < posters; ++t) {
      threads.emplace_back([&queue] {
        for (int i = 0; i < PerPoster; ++i) {
          queue.post();
        }
      });
    }
    for (auto &thread : threads) {
      thread.join();
    }
    while (handled.load(std::memory_order_acquire) < expected) {
      std::this_thread::yield();
    }
  }
  state.SetItemsProcessed(expected);
}
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// Time from addEvent on another thread to the start of the handler, with the loop idle and
// waiting in its buffer, as it is between bursts of input. Reports the median and the 99th
// percentile in microseconds.
void BM_CrossThreadLatency(benchmark::State &state)
{
  ensureRuntime();
  std::atomic<double> posted{0.0};
  std::atomic<double> latency{-1.0};
  RunningQueue queue([&](const Event &) {
    latency.store(Arch::time() - posted.load(std::memory_order_acquire), std::memory_order_release);
  });

  std::vector<double> samples;
  for (auto _ : state) {
    latency.store(-1.0, std::memory_order_relaxed);
    posted.store(Arch::time(), std::memory_order_release);
    queue.post();
    double sample;
    while ((sample = latency.load(std::memory_order_acquire)) < 0.0) {
      std::this_thread::yield();
    }
    samples.push_back(sample);
  }
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)] * 1e6;
  }
}
BENCHMARK(BM_CrossThreadLatency)->Iterations(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
