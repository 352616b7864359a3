// Throughput of the Unicode conversions and the numbered-argument formatter
// on clipboard-sized text.
#include "runtime/Unicode.h"
#include "runtime/StringUtil.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Mixed text: ASCII, two-, three- and four-byte sequences.
std::string mixedText(size_t bytes)
{
  const std::string piece = "plain ascii caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 ";
  std::string text;
  while (text.size() + piece.size() <= bytes) {
    text += piece;
  }
  return text;
}

void BM_UTF8ToUTF16(benchmark::State &state)
{
  const std::string text = mixedText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Unicode::UTF8ToUTF16(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UTF8ToUTF16)->Arg(64 << 10)->Arg(1 << 20);

void BM_UTF16ToUTF8(benchmark::State &state)
{
  const std::string text = Unicode::UTF8ToUTF16(mixedText(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Unicode::UTF16ToUTF8(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UTF16ToUTF8)->Arg(64 << 10)->Arg(1 << 20);

void BM_IsUTF8(benchmark::State &state)
{
  const std::string text = mixedText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Unicode::isUTF8(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IsUTF8)->Arg(64 << 10);

void BM_FormatNumberedArguments(benchmark::State &state)
{
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        brimlock::string::format("cannot connect socket: %{1} (%{2})", "Connection refused", "alpha"));
  }
}
BENCHMARK(BM_FormatNumberedArguments);

} // namespace

BENCHMARK_MAIN();
