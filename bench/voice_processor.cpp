// The voice processor: CPU time of each of its steps, counted per 10 ms of audio ("per_block"),
// and how well it cancels echo: echo return loss enhancement once the far talker has spoken for
// 2 s (goal: above 20 dB) at echo delays of 20 to 120 ms, and what double talk costs the near
// talker.
#include "gui/audio/VoiceProcessor.h"
#include "support/SyntheticVoice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using brimlock::audio::VoiceProcessor;
using namespace voice_signals;

// Reports the time per 10 ms of audio, `blocks` of them per iteration.
void perBlock(benchmark::State &state, double blocks)
{
  state.counters["per_block"] =
      benchmark::Counter(blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 10 ms of 44.1 kHz mono (arg 1: the microphone) or stereo (arg 2: the speaker reference) to
// 48 kHz.
void BM_Resample44k(benchmark::State &state)
{
  VoiceProcessor processor;
  const std::vector<float> mono = speech(441, talker(), 0.1);
  const bool stereo = state.range(0) == 2;
  const std::vector<float> input = stereo ? stereoReference(mono) : mono;
  std::vector<float> output(stereo ? 960 : 480);
  for (auto _ : state) {
    benchmark::DoNotOptimize(stereo ? processor.resampleStereo(input, output)
                                    : processor.resampleMono(input, output));
  }
  perBlock(state, 1);
}
BENCHMARK(BM_Resample44k)->ArgName("channels")->Arg(1)->Arg(2);

void BM_EchoCancel(benchmark::State &state)
{
  VoiceProcessor processor;
  EchoRoom room(2.0, 50, true);
  std::size_t block = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(room.process(processor, block));
    block = (block + 1) % room.blocks();
  }
  perBlock(state, 1);
}
BENCHMARK(BM_EchoCancel);

void BM_Encode(benchmark::State &state)
{
  VoiceProcessor processor;
  const std::vector<float> pcm = speech(50 * VoiceProcessor::kFrame, talker(), 0.1);
  std::size_t frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(processor.encode(
        std::span<const float>(pcm).subspan(frame * VoiceProcessor::kFrame, VoiceProcessor::kFrame)));
    frame = (frame + 1) % 50;
  }
  perBlock(state, 2);
}
BENCHMARK(BM_Encode);

// Decoding a packet (arg 0), rebuilding the frame before it from its redundancy (1), or
// concealing a lost frame (2).
void BM_Decode(benchmark::State &state)
{
  VoiceProcessor processor;
  const std::vector<float> pcm = speech(50 * VoiceProcessor::kFrame, talker(), 0.1);
  std::vector<std::vector<std::uint8_t>> packets;
  for (std::size_t f = 0; f < 50; ++f) {
    packets.push_back(processor.encode(
        std::span<const float>(pcm).subspan(f * VoiceProcessor::kFrame, VoiceProcessor::kFrame)));
  }
  std::vector<float> output(VoiceProcessor::kFrame);
  std::size_t frame = 0;
  for (auto _ : state) {
    switch (state.range(0)) {
    case 0:
      benchmark::DoNotOptimize(processor.decode(packets[frame], output, false));
      break;
    case 1:
      benchmark::DoNotOptimize(processor.decode(packets[frame], output, true));
      break;
    default:
      benchmark::DoNotOptimize(processor.decode({}, output, false));
      break;
    }
    frame = (frame + 1) % packets.size();
  }
  perBlock(state, 2);
}
BENCHMARK(BM_Decode)->ArgName("fec1_conceal2")->Arg(0)->Arg(1)->Arg(2);

// Queue one decoded frame and play it out in 5 ms steps at a ratio that keeps moving, as the
// receiver's drift control does.
void BM_QueueAndPlayback(benchmark::State &state)
{
  VoiceProcessor processor;
  const std::vector<float> frame = speech(VoiceProcessor::kFrame, talker(), 0.1);
  std::vector<float> output(240);
  double ratio = 1.0;
  int step = 0;
  for (auto _ : state) {
    if (processor.playbackQueued() < 2 * VoiceProcessor::kFrame) {
      processor.queuePlayback(frame);
    }
    ratio = 1.0 + 0.0015 * ((step++ % 64) - 32) / 32.0;
    benchmark::DoNotOptimize(processor.playback(output, ratio));
  }
  perBlock(state, 0.5);
}
BENCHMARK(BM_QueueAndPlayback);

// Echo return loss enhancement over the 2 s that follow 2 s of far-end speech, in dB, for the
// echo delay (ms) given; no near talker.
void BM_EchoReturnLossEnhancement(benchmark::State &state)
{
  double erle = 0.0;
  for (auto _ : state) {
    VoiceProcessor processor;
    EchoRoom room(4.0, static_cast<int>(state.range(0)), false);
    room.processAll(processor);
    erle = room.erleDb(2.0, 4.0);
  }
  state.counters["erle_db"] = erle;
}
BENCHMARK(BM_EchoReturnLossEnhancement)
    ->ArgName("delay_ms")
    ->Arg(20)
    ->Arg(50)
    ->Arg(80)
    ->Arg(120)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Both talkers speak from the start; over the last 2 s of 4: the loss of the near talker in dB
// and the echo left, relative to the echo at the microphone.
void BM_DoubleTalk(benchmark::State &state)
{
  double nearLoss = 0.0;
  double echoLeft = 0.0;
  for (auto _ : state) {
    VoiceProcessor processor;
    EchoRoom room(4.0, static_cast<int>(state.range(0)), true);
    room.processAll(processor);
    nearLoss = room.nearLossDb(2.0, 4.0);
    echoLeft = room.echoLeftDb(2.0, 4.0);
  }
  state.counters["near_loss_db"] = nearLoss;
  state.counters["echo_left_db"] = echoLeft;
}
BENCHMARK(BM_DoubleTalk)->ArgName("delay_ms")->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
