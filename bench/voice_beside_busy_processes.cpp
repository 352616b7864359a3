// The shared voice beside a busy computer's other programs, in real time: two computers (each the
// GUI's audio controller on a simulated audio system of its own, in a network namespace of its
// own, see support/TwoAudioComputers.h) pair, and one shares a steady 1 kHz sine from its
// microphone with the other in headphones mode, while N processes of normal priority spin on
// the processors (N = 0, 4 and 8, the benchmark's argument; they start once the share runs and
// end with it). The recipient's TolvaneAudio microphone is recorded for the length of the share.
// Reported:
//  - drop-outs per minute: gaps of the sound (silence, where the sine's 1 ms peaks fall below a
//    quarter of its amplitude) longer than 10 ms; also every gap of 1 ms or more, and the longest;
//  - the receiver's playback rate: the sine's frequency in 100 ms segments over 1 kHz (median),
//    and the share of segments played more than 0.1 % fast or slow;
//  - the recipient's IO thread's worst lateness and the machine's load average at the end, which
//    tell how busy the machine was; and whether the source still shares at the end.
// The share lasts TOLVANE_BUSY_SHARE_SECONDS seconds (default 4, what CI runs; 60 by hand for the
// figures), after a second for the playout to settle; setting up the two computers takes some
// ten seconds more.
#include "support/QtApplication.h"
#include "support/ToneAnalysis.h"
#include "support/TwoAudioComputers.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr float kAmplitude = 0.5f;
constexpr double kFrequency = 1000.0;
constexpr double kRate = 48000.0;

// N processes that spin on the processors at normal priority, as other programs of a busy
// computer would: each ends by itself after `limitSeconds` at the latest, or with this process,
// and all are killed when this goes.
class BusyProcesses
{
public:
  BusyProcesses(int count, unsigned limitSeconds)
  {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::alarm(limitSeconds);
        volatile std::uint64_t spins = 0;
        for (;;) {
          spins = spins + 1;
        }
      }
      if (pid > 0) {
        m_pids.push_back(pid);
      }
    }
  }
  ~BusyProcesses()
  {
    for (const pid_t pid : m_pids) {
      ::kill(pid, SIGKILL);
    }
    for (const pid_t pid : m_pids) {
      ::waitpid(pid, nullptr, 0);
    }
  }
  BusyProcesses(const BusyProcesses &) = delete;
  BusyProcesses &operator=(const BusyProcesses &) = delete;

  int started() const { return static_cast<int>(m_pids.size()); }

private:
  std::vector<pid_t> m_pids;
};

// The gaps of a recorded sine of that amplitude: runs of 1 ms windows (48 samples, about a period
// of 1 kHz) whose peak stays below a quarter of the amplitude, in milliseconds each.
std::vector<double> soundGaps(const std::vector<float> &samples, float amplitude)
{
  constexpr std::size_t kWindow = 48;
  std::vector<double> gaps;
  std::size_t silentWindows = 0;
  for (std::size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
    float peak = 0;
    for (std::size_t i = start; i < start + kWindow; ++i) {
      peak = std::max(peak, std::fabs(samples[i]));
    }
    if (peak < amplitude / 4) {
      ++silentWindows;
      continue;
    }
    if (silentWindows > 0) {
      gaps.push_back(static_cast<double>(silentWindows * kWindow) * 1000.0 / kRate);
    }
    silentWindows = 0;
  }
  if (silentWindows > 0) {
    gaps.push_back(static_cast<double>(silentWindows * kWindow) * 1000.0 / kRate);
  }
  return gaps;
}

int shareSeconds()
{
  const int seconds = qEnvironmentVariableIntValue("TOLVANE_BUSY_SHARE_SECONDS");
  return seconds > 0 ? seconds : 4;
}

double loadAverage()
{
  QFile file(QStringLiteral("/proc/loadavg"));
  return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0.0;
}

void BM_VoiceBesideBusyProcesses(benchmark::State &state)
{
  const QString unavailable = TwoAudioComputers::unavailable(QStringLiteral(TOLVANE_AUDIO_HOST_PATH));
  if (!unavailable.isEmpty()) {
    state.SkipWithError(unavailable.toStdString().c_str());
    return;
  }
  ensureQtApplication("bench_voice_beside_busy_processes");
  const int busy = static_cast<int>(state.range(0));
  const int seconds = shareSeconds();
  for (auto _ : state) {
    TwoAudioComputers computers(QStringLiteral(TOLVANE_AUDIO_HOST_PATH));
    QString failure = computers.start();
    if (failure.isEmpty()) {
      failure = computers.pair();
    }
    if (failure.isEmpty()) {
      computers.source().order({{"host", "sine"}, {"frequency", kFrequency}, {"amplitude", kAmplitude}});
      failure = computers.share();
    }
    if (!failure.isEmpty()) {
      state.SkipWithError((failure + QLatin1Char('\n') + computers.diagnostics()).toStdString().c_str());
      return;
    }
    const BusyProcesses processes(busy, static_cast<unsigned>(seconds) + 120);
    computers.recipient().wait(1000);
    const AudioHostProcess::Recording heard = computers.recipient().record(seconds * 1000);
    const double load = loadAverage();
    const QString status = computers.source().state().value("status").toString();
    if (status != QLatin1String("sharing")) {
      // Why the share ended (a gap of 250 ms ends it), and what the threads waited meanwhile.
      std::cerr << "the share ended before the recording did:\n"
                << computers.diagnostics().toStdString() << std::endl;
    }
    if (heard.samples.empty()) {
      state.SkipWithError(("nothing was recorded\n" + computers.diagnostics()).toStdString().c_str());
      return;
    }
    const std::vector<double> gaps = soundGaps(heard.samples, kAmplitude);
    const auto minutes = static_cast<double>(heard.samples.size()) / kRate / 60.0;
    const auto dropOuts = std::count_if(gaps.begin(), gaps.end(), [](double ms) { return ms > 10.0; });

    std::vector<SineFit> fits = fitSineSegments(heard.samples, kRate, kFrequency - 10, kFrequency + 10, 4800);
    std::vector<double> rates;
    for (const SineFit &fit : fits) {
      if (fit.snrDb > 20.0) {
        rates.push_back(fit.frequency / kFrequency);
      }
    }
    std::sort(rates.begin(), rates.end());
    const auto fast = std::count_if(rates.begin(), rates.end(), [](double r) { return r > 1.001; });
    const auto slow = std::count_if(rates.begin(), rates.end(), [](double r) { return r < 0.999; });
    const double counted = std::max<double>(1.0, static_cast<double>(rates.size()));

    state.counters["busy_processes"] = processes.started();
    state.counters["share_s"] = static_cast<double>(heard.samples.size()) / kRate;
    state.counters["drop_outs_per_min"] = static_cast<double>(dropOuts) / minutes;
    state.counters["gaps_1ms_or_more"] = static_cast<double>(gaps.size());
    state.counters["longest_gap_ms"] = gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end());
    state.counters["playback_rate"] = rates.empty() ? 0.0 : rates[rates.size() / 2];
    state.counters["fast_percent"] = 100.0 * static_cast<double>(fast) / counted;
    state.counters["slow_percent"] = 100.0 * static_cast<double>(slow) / counted;
    state.counters["io_late_max_ms"] = heard.lateMs;
    state.counters["load"] = load;
    state.counters["still_sharing"] = status == QLatin1String("sharing") ? 1 : 0;
  }
}

} // namespace

BENCHMARK(BM_VoiceBesideBusyProcesses)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
