// Microphone sharing end to end, in real time: two computers (each the GUI's audio controller on
// a simulated audio system of its own, in a network namespace of its own) pair, and one shares
// its microphone with the other in headphones mode. Reported:
//  - the mouth-to-virtual-microphone latency: from the first sample of a 1 kHz tone burst at
//    the source's microphone to the burst's onset (half its amplitude) at the recipient's
//    TolvaneAudio microphone, over several bursts: median and maximum, in milliseconds;
//  - the signal-to-noise ratio of a steady 1 kHz sine recorded there (least-squares fits over
//    100 ms segments, the residual as noise): median and worst segment, in decibels.
// Both are measured in the first seconds of the session. The receiver keeps its queue near its
// target by playing at most 0.2 % fast, so a queue that grew (the first playout waits for the
// initial jitter estimate, an output underrun delays what follows) shrinks by 2 ms a second.
// One run of the whole scenario takes about twenty seconds, whatever --benchmark_min_time says.
//
// BM_MouthToVirtualMicrophoneThroughTheGuis measures the same path through the real programs: two
// built Tolvane GUIs (each with its own core), paired and sharing from their pages as two people
// would, on simulated Macs whose microphone and virtual microphone come from and go to the
// scenario's sound and WAV records. It takes about half a minute.
#include "support/QtApplication.h"
#include "support/ToneAnalysis.h"
#include "support/TwoAudioComputers.h"
#include "support/system/SharedMicrophone.h"
#include "support/system/TwoGuiComputers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kBursts = 8;
constexpr int kBurstMs = 100;
constexpr int kBurstPeriodMs = 400;
constexpr float kAmplitude = 0.5f;
constexpr double kFrequency = 1000.0;
constexpr double kRate = 48000.0;

// Plays the bursts while the recipient records: one latency in milliseconds per burst heard (on a
// busy machine a burst can fall into a gap of the playback). The error says what went wrong.
std::vector<double> burstLatencies(TwoAudioComputers &computers, std::string &error)
{
  AudioHostProcess &source = computers.source();
  AudioHostProcess &recipient = computers.recipient();
  source.order({{"host", "silence"}});
  source.wait(300);
  const int recordMs = kBursts * kBurstPeriodMs + 300;
  recipient.startRecording(recordMs);
  // The recording starts with the recipient's next block: the bursts come after it.
  source.wait(50);
  std::vector<std::int64_t> starts;
  for (int i = 0; i < kBursts; ++i) {
    const std::int64_t start = source.burst(kFrequency, kAmplitude, kBurstMs);
    if (start == 0) {
      error = "a burst was not reported";
      return {};
    }
    starts.push_back(start);
    source.wait(kBurstPeriodMs - 20);
  }
  const AudioHostProcess::Recording heard = recipient.recording(recordMs + 20000);
  if (heard.samples.empty()) {
    error = "nothing was recorded";
    return {};
  }
  std::vector<double> latencies;
  for (const std::int64_t start : starts) {
    const double from = static_cast<double>(start - heard.startNs) * kRate / 1e9;
    if (from < 0) {
      error = "a burst began before the recording";
      return {};
    }
    // The onset must come before the next burst.
    const auto end =
        std::min(heard.samples.size(), static_cast<std::size_t>(from + kBurstPeriodMs * kRate / 1000.0));
    const std::ptrdiff_t onset = toneOnset(std::span<const float>(heard.samples).first(end),
                                           static_cast<std::size_t>(from), kAmplitude / 2);
    if (onset >= 0) {
      latencies.push_back((static_cast<double>(onset) - from) * 1000.0 / kRate);
    }
  }
  if (latencies.empty()) {
    error = "no burst was heard";
  }
  return latencies;
}

// A steady sine at the recipient, fitted in 100 ms segments (the receiver's drift correction may
// still change its playback rate): the segments' median and worst signal-to-noise ratios in
// decibels, and their median frequency.
struct SineFigures
{
  double medianSnr = 0;
  double worstSnr = 0;
  double frequency = 0;
};

SineFigures steadySine(TwoAudioComputers &computers)
{
  computers.source().order({{"host", "sine"}, {"frequency", kFrequency}, {"amplitude", kAmplitude}});
  computers.source().wait(500);
  const AudioHostProcess::Recording heard = computers.recipient().record(1000);
  std::vector<SineFit> fits = fitSineSegments(heard.samples, kRate, kFrequency - 100, kFrequency + 100, 4800);
  if (fits.empty()) {
    return {};
  }
  std::sort(fits.begin(), fits.end(), [](const SineFit &a, const SineFit &b) { return a.snrDb < b.snrDb; });
  SineFigures figures{fits[fits.size() / 2].snrDb, fits.front().snrDb, 0};
  std::sort(fits.begin(), fits.end(),
            [](const SineFit &a, const SineFit &b) { return a.frequency < b.frequency; });
  figures.frequency = fits[fits.size() / 2].frequency;
  return figures;
}

void BM_MouthToVirtualMicrophone(benchmark::State &state)
{
  const QString unavailable = TwoAudioComputers::unavailable(QStringLiteral(TOLVANE_AUDIO_HOST_PATH));
  if (!unavailable.isEmpty()) {
    state.SkipWithError(unavailable.toStdString().c_str());
    return;
  }
  ensureQtApplication("bench_audio_end_to_end");
  for (auto _ : state) {
    TwoAudioComputers computers(QStringLiteral(TOLVANE_AUDIO_HOST_PATH));
    QString failure = computers.start();
    if (failure.isEmpty()) {
      failure = computers.pair();
    }
    if (failure.isEmpty()) {
      failure = computers.share();
    }
    if (!failure.isEmpty()) {
      state.SkipWithError((failure + QLatin1Char('\n') + computers.diagnostics()).toStdString().c_str());
      return;
    }
    std::string error;
    std::vector<double> latencies = burstLatencies(computers, error);
    if (!error.empty()) {
      state.SkipWithError((error + "\n" + computers.diagnostics().toStdString()).c_str());
      return;
    }
    const SineFigures sine = steadySine(computers);
    std::sort(latencies.begin(), latencies.end());
    state.counters["latency_median_ms"] = latencies[latencies.size() / 2];
    state.counters["latency_max_ms"] = latencies.back();
    state.counters["bursts_heard"] = static_cast<double>(latencies.size());
    state.counters["sine_snr_median_dB"] = sine.medianSnr;
    state.counters["sine_snr_worst_dB"] = sine.worstSnr;
    state.counters["sine_Hz"] = sine.frequency;
  }
}

void BM_MouthToVirtualMicrophoneThroughTheGuis(benchmark::State &state)
{
  if (::geteuid() != 0) {
    state.SkipWithError("making network namespaces needs root");
    return;
  }
  for (auto _ : state) {
    TwoGuiComputers computers;
    GuiComputer &desk = computers.desk();
    GuiComputer &laptop = computers.laptop();
    const QString gate = desk.path(QStringLiteral("sound"));
    bool ready = computers.ok() &&
                 desk.writeFile(QStringLiteral("scenario.jsonl"), shared_microphone::sourceScenario(gate)) &&
                 laptop.writeFile(QStringLiteral("scenario.jsonl"), shared_microphone::recipientScenario());
    ready = ready && computers.start(QStringLiteral(TOLVANE_PATH)) && computers.pairAudio() &&
            computers.shareMicrophone();
    if (!ready) {
      state.SkipWithError((computers.error() + QLatin1Char('\n') + computers.report()).toStdString().c_str());
      return;
    }
    const MicrophoneFigures heard = shared_microphone::measure(desk, laptop, gate, 60000);
    if (!heard.error.isEmpty()) {
      state.SkipWithError((heard.error + QLatin1Char('\n') + computers.report()).toStdString().c_str());
      return;
    }
    state.counters["latency_median_ms"] = heard.latencyMedianMs;
    state.counters["latency_max_ms"] = heard.latencyMaxMs;
    state.counters["bursts_heard"] = static_cast<double>(heard.latenciesMs.size());
    state.counters["sine_snr_median_dB"] = heard.snrMedianDb;
    state.counters["sine_snr_worst_dB"] = heard.snrWorstDb;
    state.counters["sine_Hz"] = heard.frequency;
  }
}

} // namespace

BENCHMARK(BM_MouthToVirtualMicrophone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MouthToVirtualMicrophoneThroughTheGuis)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
