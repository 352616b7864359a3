// Cost of one 512-frame IO cycle of each of the driver's devices (the bridge writing into the
// timeline, the microphone reading 1024 frames behind), and of a whole 16384-frame cycle. The
// audio server gives a 512-frame cycle about 10.7 ms.
#include "standin/audio/AudioPlugInHost.h"
#include "standin/audio/HostClock.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

namespace sys = brimlock::audio::sys;
using brimlock::standin::AudioPlugInHost;
using brimlock::standin::HostClock;

void cycles(benchmark::State &state)
{
  HostClock::reset();
  AudioPlugInHost host({TOLVANEAUDIO_PATH, TOLVANE_AUDIO_INFO_PLIST});
  host.startIO(2);
  host.startIO(3);
  const unsigned char unmute[4] = {0, 0, 0, 0};
  host.setProperty(2, {sys::fourCC("tvmu"), sys::kAudioObjectPropertyScopeGlobal, 0}, unmute);
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  std::vector<float> out(frames, 0.25f);
  std::vector<float> in(frames);
  double time = 4096;
  for (auto _ : state) {
    host.ioCycle(3, 5, sys::kAudioServerPlugInIOOperationWriteMix, time, out);
    host.ioCycle(2, 4, sys::kAudioServerPlugInIOOperationReadInput, time + 1024 - frames, in);
    benchmark::DoNotOptimize(in.data());
    time += frames;
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace

BENCHMARK(cycles)->Arg(512)->Arg(16384);
BENCHMARK_MAIN();
