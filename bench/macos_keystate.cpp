// Cost of the macOS key state's two layout-driven paths on the simulated Mac: rebuilding the key
// map from the four enabled layouts (32 tables x 128 keys each), done at every layout change,
// and translating one captured key press, done on the event-tap thread for every key.
#include "platform/macos/OSXKeyState.h"

#include "platform/macos/sys/QuartzEvents.h"

#include <benchmark/benchmark.h>

namespace {

namespace sys = brimlock::macos::sys;

void BM_RebuildKeyMapFromLayouts(benchmark::State &state)
{
  OSXKeyState keyState(nullptr, {}, false);
  for (auto _ : state) {
    keyState.updateKeyMap();
  }
}
BENCHMARK(BM_RebuildKeyMapFromLayouts)->Unit(benchmark::kMillisecond);

void BM_TranslateCapturedKey(benchmark::State &state)
{
  OSXKeyState keyState(nullptr, {}, false);
  const sys::EventRef press = sys::cgEventCreateKeyboardEvent(0x00, true);
  OSXKeyState::KeyIDs ids;
  KeyModifierMask mask = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(keyState.mapKeyFromEvent(ids, &mask, press));
  }
}
BENCHMARK(BM_TranslateCapturedKey);

} // namespace

BENCHMARK_MAIN();
