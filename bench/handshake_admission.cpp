// How long a real client core waits to be connected to a server core over a link of 100 ms round
// trip (from its start to its report of the connection, median and maximum of several tries), with
// no attack and while hostile peers from 200 addresses open 200 connections a second of each shape
// that tries to hold a handshake slot. Plain text and TLS, in a network namespace of its own (needs
// root).
//
// Beyond 512 connections a second that stall after their arrival, every one of the server's 512
// places holds a connection that arrived within the last second, and the server refuses newcomers
// until one has stalled that long: the client gets in only now and then, and its wait grows. The
// TLS cases at 500, 1,000 and 2,000 such arrivals a second show where that ceiling lies, so that a
// change that lowers it shows.

#include "support/HandshakeFlood.h"
#include "support/QtApplication.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr int kTries = 5;
constexpr int kAttackRate = 200;
// No attack at all: the time the client needs on the slow link alone.
constexpr int kUnattacked = -1;

void BM_ClientWaitDuringHandshakeFlood(benchmark::State &state)
{
  const bool tls = state.range(0) != 0;
  const int shape = static_cast<int>(state.range(1));
  const auto rate = static_cast<double>(state.range(2));
  if (::geteuid() != 0) {
    state.SkipWithError("making network namespaces needs root");
    return;
  }
  ensureQtApplication("bench_handshake_admission");
  const QString program = qEnvironmentVariable("TOLVANE_CORE", QCoreApplication::applicationDirPath() +
                                                                   "/../src/apps/core/tolvane-core");
  if (!QFileInfo(program).isExecutable()) {
    state.SkipWithError(("no tolvane-core at " + program + " (set TOLVANE_CORE)").toStdString().c_str());
    return;
  }
  state.SetLabel(std::string(tls ? "TLS, " : "plain, ") +
                 (shape == kUnattacked ? std::string("unattacked")
                                       : std::string(attackShapeName(static_cast<AttackShape>(shape))) +
                                             ", " + std::to_string(state.range(2)) + "/s"));
  for (auto _ : state) {
    AdmissionRig rig(program, tls, false);
    if (!rig.ok() || !rig.startServer()) {
      state.SkipWithError((rig.error() + rig.server().output()).c_str());
      return;
    }
    std::unique_ptr<HandshakeFlood> flood;
    if (shape != kUnattacked) {
      flood = rig.flood(static_cast<AttackShape>(shape), rate);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    std::vector<double> waits;
    int missed = 0;
    for (int i = 0; i < kTries; ++i) {
      const double took = rig.connectClient(30.0);
      if (took < 0) {
        ++missed;
      } else {
        waits.push_back(took * 1000.0);
      }
    }
    std::sort(waits.begin(), waits.end());
    state.counters["wait_median_ms"] = waits.empty() ? -1.0 : waits[waits.size() / 2];
    state.counters["wait_max_ms"] = waits.empty() ? -1.0 : waits.back();
    state.counters["not_connected_in_30s"] = missed;
  }
}

void admissionCases(benchmark::internal::Benchmark *bench)
{
  for (const int tls : {0, 1}) {
    bench->Args({tls, kUnattacked, 0});
    for (const AttackShape shape : {AttackShape::Idle, AttackShape::TlsFinishedSilent,
                                    AttackShape::TrickledHello, AttackShape::HelloAnswerStalled}) {
      if (tls != 0 || shape != AttackShape::TlsFinishedSilent) {
        bench->Args({tls, static_cast<int>(shape), kAttackRate});
      }
    }
  }
  // The ceiling: arrivals that stall at once, faster than the places turn over.
  for (const int rate : {500, 1000, 2000}) {
    bench->Args({1, static_cast<int>(AttackShape::Idle), rate});
  }
}

} // namespace

BENCHMARK(BM_ClientWaitDuringHandshakeFlood)
    ->Apply(admissionCases)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
