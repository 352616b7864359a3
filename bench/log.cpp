// Cost of a log call: one dropped by the filter (which must not format), and
// one formatted and handed to an outputter.
#include "runtime/Log.h"
#include "runtime/Arch.h"
#include "runtime/ILogOutputter.h"

#include <benchmark/benchmark.h>

namespace {

class DiscardingOutputter : public ILogOutputter
{
public:
  void open(const QString &) override {}
  void close() override {}
  bool write(LogLevel::Level, const QString &message) override
  {
    benchmark::DoNotOptimize(message.size());
    return true;
  }
};

// The log under measurement, shared by every benchmark thread; its only
// outputter discards the lines. main makes it after the platform object.
Log *g_log = nullptr;

void BM_LineDroppedByFilter(benchmark::State &state)
{
  for (auto _ : state) {
    g_log->print(nullptr, 0, "%z5event %d for target %p dropped", 42, static_cast<void *>(g_log));
  }
}
BENCHMARK(BM_LineDroppedByFilter)->Threads(1)->Threads(4);

void BM_LineWritten(benchmark::State &state)
{
  for (auto _ : state) {
    g_log->print(nullptr, 0, "%z3client \"%s\" has connected", "alpha");
  }
}
BENCHMARK(BM_LineWritten)->Threads(1)->Threads(4);

void BM_PrintLineWritten(benchmark::State &state)
{
  for (auto _ : state) {
    g_log->print(nullptr, 0, "%z/client \"%s\" has connected", "alpha");
  }
}
BENCHMARK(BM_PrintLineWritten);

} // namespace

int main(int argc, char **argv)
{
  Arch arch;
  Log log(false);
  log.pop_front();
  log.insert(new DiscardingOutputter);
  g_log = &log;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
