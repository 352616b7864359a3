// Pointer motion between two real core programs on loopback, one in server mode and one
// in client mode, each on its own simulated Mac: the time from a motion fed to the
// server's Mac to the motion injected on the client's Mac (median and 99th percentile),
// the rate the pair sustains for a burst of motions, and the raw loopback round trip
// measured in the same run for comparison: back to back, and paced as the motions are (a
// paced trip pays the wake-ups of threads that slept, as each paced motion does), and the machine's own
// price for the waits on the motion's path: a paced hand-off through a relay of three sleeping threads
// of one process, the path's three waits with no socket or event queue in the way. Both Macs
// stamp their record with the machine-wide steady clock, so the two processes' times compare
// directly.
//
// A second run has both cores keep their latency marks and breaks each paced motion's time into
// stages: the simulated tap's delivery (the stand-in's own part), the hand-off to the server's core
// thread, the server's switching and write, the wire up to the client's multiplexer, the hand-off to
// the client's core thread, and the injection. The marks cost a little, so the headline figures come
// from the first run. It also gives the three waits within those stages for a thread that slept to
// run again once handed the motion: the server's core thread after the tap's hand-off, the client's
// multiplexer after the server's write (the loopback's delivery included), and the client's core
// thread after the multiplexer's read.
//
// The stand-in feeds the burst one move at a time and waits for its tap to answer each, so the burst's
// pace is the feed's more than the cores': the second run also gives each core's own rate during the
// burst, taken only while motions were waiting for it. Last, a run of moves reaches the server's Mac
// all at once, queued for its tap together as a system queues input that comes faster than the tap
// takes it: the rate at which the pair drains it is the pair's own, the stand-in's feed left out.

#include "support/CoreProcess.h"
#include "support/LoopbackPort.h"
#include "support/QtApplication.h"

#include "runtime/LatencyProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kPacedMoves = 200;
constexpr int kBurstMoves = 300;
constexpr double kPacedStart = 2.0;
constexpr double kPacedStep = 0.005;
constexpr double kBurstAt = 3.5;
constexpr int kQueuedMoves = 1000;
constexpr double kQueuedAt = 4.0;

bool injectedMotion(const QJsonObject &line)
{
  const QString event = line.value("event").toString();
  return (event == "quartz" || event == "hid") && line.value("type").toInt() == 5;
}

// The median round trip of one byte over a loopback TCP connection, in microseconds: back to back,
// or one trip every pace (as the paced motions come), so both ends sleep between trips and each
// trip pays the wake-ups a motion pays.
double loopbackRoundTripMicros(int trips, std::chrono::microseconds pace = std::chrono::microseconds(0))
{
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
  std::thread echo([listener, trips] {
    const int peer = ::accept(listener, nullptr, nullptr);
    char byte = 0;
    for (int i = 0; i < trips && ::recv(peer, &byte, 1, 0) == 1; ++i) {
      ::send(peer, &byte, 1, MSG_NOSIGNAL);
    }
    ::close(peer);
  });
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  std::vector<double> times;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
    char byte = 1;
    for (int i = 0; i < trips; ++i) {
      if (pace.count() > 0) {
        std::this_thread::sleep_for(pace);
      }
      const auto start = std::chrono::steady_clock::now();
      if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1 || ::recv(fd, &byte, 1, 0) != 1) {
        break;
      }
      times.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  ::close(fd);
  echo.join();
  ::close(listener);
  if (times.empty()) {
    return 0;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double percentile(std::vector<double> values, double fraction)
{
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

// One thread's mailbox in a relay: a count of hand-offs and the condition variable its thread sleeps on.
struct Mailbox
{
  std::mutex mutex;
  std::condition_variable handedOver;
  int posted = 0;
  bool closed = false;

  void post()
  {
    {
      std::lock_guard lock(mutex);
      ++posted;
    }
    handedOver.notify_one();
  }

  // Waits until more hand-offs have come than the taken ones; false once closed without another.
  bool take(int taken)
  {
    std::unique_lock lock(mutex);
    handedOver.wait(lock, [&] { return posted > taken || closed; });
    return posted > taken;
  }

  void close()
  {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    handedOver.notify_one();
  }
};

// The time, in microseconds, a paced hand-off takes to pass through a relay of threads that
// sleep on condition variables, each waking the next: the price the machine puts on the waits of
// sleeping threads along a path, with no socket or event queue in the way. The motion's path has three
// such waits (the server's core thread, the client's multiplexer and the client's core thread); how
// the machine's scheduler places a woken thread, beside its waker or on a processor that slept, shows
// in this figure as it does in theirs.
std::vector<double> pacedRelayMicros(int waits, int handoffs, std::chrono::microseconds pace)
{
  using Clock = std::chrono::steady_clock;
  std::vector<Mailbox> boxes(static_cast<std::size_t>(waits));
  std::vector<Clock::time_point> started(static_cast<std::size_t>(handoffs));
  std::vector<double> times;
  std::vector<std::thread> relay;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    relay.emplace_back([&, k] {
      for (int taken = 0; boxes[k].take(taken); ++taken) {
        if (k + 1 < boxes.size()) {
          boxes[k + 1].post();
        } else {
          const auto took = Clock::now() - started[static_cast<std::size_t>(taken)];
          times.push_back(std::chrono::duration<double, std::micro>(took).count());
        }
      }
    });
  }
  for (int i = 0; i < handoffs; ++i) {
    std::this_thread::sleep_for(pace);
    started[static_cast<std::size_t>(i)] = Clock::now();
    boxes.front().post();
  }
  // Each relay thread ends once the hand-offs before it have all passed through.
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    boxes[k].close();
    relay[k].join();
  }
  return times;
}

// The stages of one motion, in order; the first starts when the motion is fed, the last ends when
// the client's Mac has it injected.
enum Stage { Tap, ServerCore, ServerWrite, Wire, ClientCore, Injection, kStages };
constexpr const char *kStageNames[kStages] = {"stage_tap_us",          "stage_server_core_us",
                                              "stage_server_write_us", "stage_wire_us",
                                              "stage_client_core_us",  "stage_injection_us"};

// The waits for a sleeping thread inside the stages above: each from the hand-off (the tap's post, the
// server's write, the multiplexer's read) to the receiving thread running (its event queue woken, its
// poll returned), or to its own stage mark when it was running already.
enum Wait { ServerCoreWait, ClientMultiplexerWait, ClientCoreWait, kWaits };
constexpr const char *kWaitNames[kWaits] = {"wait_server_core_us", "wait_client_multiplexer_us",
                                            "wait_client_core_us"};

struct Figures
{
  QString error;
  double medianMicros = 0;
  double p99Micros = 0;
  double burstRate = 0;
  double burstFedRate = 0;
  double burstBacklogMicros = 0;
  double queuedRate = 0;
  double loopbackMicros = 0;
  double pacedLoopbackMicros = 0;
  int pairs = 0;
  std::array<double, kStages> stageMedians{};
  std::array<double, kWaits> waitMedians{};
  int stagedPairs = 0;
  double relayMedianMicros = 0;
  double relayP99Micros = 0;
  double burstCapturedRate = 0;
  double burstServerCoreRate = 0;
  double burstClientRate = 0;
  std::array<double, 3> queuedStageRates{};
};

// A core's latency marks by stage (as the runtime's latency probe numbers them), each list sorted.
using Marks = std::map<int, std::vector<double>>;

Marks readMarks(const QString &path)
{
  Marks marks;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return marks;
  }
  while (!file.atEnd()) {
    const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
    if (fields.size() == 2) {
      marks[fields[0].toInt()].push_back(fields[1].toDouble());
    }
  }
  for (auto &[stage, clocks] : marks) {
    std::sort(clocks.begin(), clocks.end());
  }
  return marks;
}

// The first n marks of the stage at or after the clock.
std::vector<double> marksFrom(const Marks &marks, brimlock::latency::Stage stage, double from, int n)
{
  const auto found = marks.find(static_cast<int>(stage));
  if (found == marks.end()) {
    return {};
  }
  const auto at = std::lower_bound(found->second.begin(), found->second.end(), from);
  return {at, at + std::min<std::ptrdiff_t>(n, found->second.end() - at)};
}

// The first mark of the stage at or after the clock and before the limit; negative when none.
double firstMark(const Marks &marks, brimlock::latency::Stage stage, double from, double limit)
{
  const std::vector<double> first = marksFrom(marks, stage, from, 1);
  return !first.empty() && first.front() < limit ? first.front() : -1;
}

// Follows each paced move through the marks of both cores: each stage ends at the first mark of its
// kind after the previous stage ended and before the next move was fed.
void stageBreakdown(Figures &figures, const std::vector<double> &fedClocks,
                    const std::map<int, double> &firstAtX, int entryX, const Marks &server,
                    const Marks &client)
{
  using brimlock::latency::Stage;
  std::array<std::vector<double>, kStages> stages;
  std::array<std::vector<double>, kWaits> waits;
  for (int k = 1; k <= kPacedMoves && entryX >= 0; ++k) {
    const double fed = fedClocks[static_cast<std::size_t>(k)];
    const double limit = fed + kPacedStep * 1e6;
    const auto injected = firstAtX.find(entryX + k);
    std::array<double, kStages + 1> ends{fed};
    ends[1] = firstMark(server, Stage::Captured, ends[0], limit);
    ends[2] = ends[1] < 0 ? -1 : firstMark(server, Stage::Dispatched, ends[1], limit);
    ends[3] = ends[2] < 0 ? -1 : firstMark(server, Stage::Sent, ends[2], limit);
    ends[4] = ends[3] < 0 ? -1 : firstMark(client, Stage::Received, ends[3], limit);
    ends[5] = ends[4] < 0 ? -1 : firstMark(client, Stage::Handled, ends[4], limit);
    ends[6] = injected == firstAtX.end() ? -1 : injected->second;
    if (std::any_of(ends.begin(), ends.end(), [](double end) { return end < 0; }) || ends[6] < ends[5]) {
      continue;
    }
    for (int stage = 0; stage < kStages; ++stage) {
      stages[static_cast<std::size_t>(stage)].push_back(ends[static_cast<std::size_t>(stage) + 1] -
                                                        ends[static_cast<std::size_t>(stage)]);
    }
    // A wait runs from the hand-off to the first waking mark after it within the stage, or to the
    // stage's end when the thread was running already.
    const auto wait = [](double handedOff, const Marks &marks, Stage woken, double stageEnd) {
      if (handedOff < 0) {
        return -1.0;
      }
      const double running = firstMark(marks, woken, handedOff, stageEnd);
      return (running < 0 ? stageEnd : running) - handedOff;
    };
    const std::array<double, kWaits> found = {
        wait(firstMark(server, Stage::Posting, ends[1], ends[2]), server, Stage::Woken, ends[2]),
        wait(ends[3], client, Stage::Polled, ends[4]), wait(ends[4], client, Stage::Woken, ends[5])};
    for (int k = 0; k < kWaits; ++k) {
      if (found[static_cast<std::size_t>(k)] >= 0) {
        waits[static_cast<std::size_t>(k)].push_back(found[static_cast<std::size_t>(k)]);
      }
    }
  }
  figures.stagedPairs = static_cast<int>(stages[0].size());
  for (int stage = 0; stage < kStages; ++stage) {
    figures.stageMedians[static_cast<std::size_t>(stage)] =
        percentile(stages[static_cast<std::size_t>(stage)], 0.5);
  }
  for (int k = 0; k < kWaits; ++k) {
    figures.waitMedians[static_cast<std::size_t>(k)] = percentile(waits[static_cast<std::size_t>(k)], 0.5);
  }
}

// The rate a stage keeps while motions wait for it: the i-th motion arrives at arrivals[i] and leaves
// at departures[i]; a motion that had arrived before the one ahead of it left was waiting, and the time
// between the two departures is the stage's own, not the feed's. 0 when no motion ever waited.
double busyRate(const std::vector<double> &arrivals, const std::vector<double> &departures)
{
  double busy = 0;
  int handled = 0;
  for (std::size_t i = 1; i < departures.size() && i < arrivals.size(); ++i) {
    if (arrivals[i] <= departures[i - 1]) {
      busy += departures[i] - departures[i - 1];
      ++handled;
    }
  }
  return busy > 0 ? handled / (busy / 1e6) : 0;
}

// Each burst move is marked once by the server's tap and core thread and once by the client's core
// thread: the rate the tap took them (the feed's), and each core's own rate.
void burstRates(Figures &figures, double burstStart, const Marks &server, const Marks &client)
{
  using brimlock::latency::Stage;
  const std::vector<double> captured = marksFrom(server, Stage::Captured, burstStart, kBurstMoves);
  const std::vector<double> dispatched = marksFrom(server, Stage::Dispatched, burstStart, kBurstMoves);
  const std::vector<double> handled = marksFrom(client, Stage::Handled, burstStart, kBurstMoves);
  if (captured.size() != kBurstMoves || dispatched.size() != kBurstMoves || handled.size() != kBurstMoves) {
    return;
  }
  figures.burstCapturedRate = (kBurstMoves - 1) / ((captured.back() - captured.front()) / 1e6);
  figures.burstServerCoreRate = busyRate(captured, dispatched);
  figures.burstClientRate = busyRate(dispatched, handled);
}

// The queued run through each thread that handles every move: the server's tap, the server's core
// thread and the client's core thread, each as the moves over the time from its first to its last.
void queuedRates(Figures &figures, double queuedStart, const Marks &server, const Marks &client)
{
  using brimlock::latency::Stage;
  const std::array<std::vector<double>, 3> marks = {
      marksFrom(server, Stage::Captured, queuedStart, kQueuedMoves),
      marksFrom(server, Stage::Dispatched, queuedStart, kQueuedMoves),
      marksFrom(client, Stage::Handled, queuedStart, kQueuedMoves)};
  for (std::size_t k = 0; k < marks.size(); ++k) {
    if (marks[k].size() == kQueuedMoves && marks[k].back() > marks[k].front()) {
      figures.queuedStageRates[k] = (kQueuedMoves - 1) / ((marks[k].back() - marks[k].front()) / 1e6);
    }
  }
}

// Runs the pair once: the server's pointer crosses to the client, then moves one pixel every
// 5 ms (latency), then a burst of moves fed one after the other and a run of moves queued at once
// (rates).
Figures runPair(bool probe)
{
  Figures figures;
  const QString program = qEnvironmentVariable("TOLVANE_CORE", QCoreApplication::applicationDirPath() +
                                                                   "/../src/apps/core/tolvane-core");
  if (!QFileInfo(program).isExecutable()) {
    figures.error = "no tolvane-core at " + program + " (set TOLVANE_CORE)";
    return figures;
  }
  const QByteArray port = QByteArray::number(freeLoopbackPort());
  CoreProcess server(program);
  CoreProcess client(program);
  server.write("server.conf", "section: links\ns:\n  right = laptop\nlaptop:\n  left = s\nend\n");
  server.write("settings.conf",
               "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + port +
                   "\n[security]\ntlsEnabled=false\n[server]\nexternalConfig=true\n"
                   "externalConfigFile=" +
                   server.path("server.conf").toUtf8() +
                   "\n[computer_s]\nname=s\n[computer_laptop]\nname=laptop\n[log]\nlevel=WARNING\n");
  client.write("settings.conf", "[core]\ncomputerName=laptop\n[security]\ntlsEnabled=false\n"
                                "[client]\nremoteHost=127.0.0.1:" +
                                    port + "\n[log]\nlevel=WARNING\n");
  QByteArray scenario = "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, "
                        "\"main\": true}\n{\"startAfterTap\": true}\n{\"at\": 1.0, \"move\": [3000, 0]}\n";
  for (int k = 0; k < kPacedMoves; ++k) {
    scenario +=
        "{\"at\": " + QByteArray::number(kPacedStart + k * kPacedStep, 'f', 3) + ", \"move\": [1, 0]}\n";
  }
  for (int k = 0; k < kBurstMoves; ++k) {
    scenario += "{\"at\": " + QByteArray::number(kBurstAt, 'f', 3) + ", \"move\": [0, 1]}\n";
  }
  // To the right, from where the paced moves ended: the client's display has room for all of them.
  scenario += "{\"at\": " + QByteArray::number(kQueuedAt, 'f', 3) + ", \"move\": [1, 0], \"queued\": " +
              QByteArray::number(kQueuedMoves) + "}\n";
  server.write("scenario.jsonl", scenario);
  client.write("scenario.jsonl",
               "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 800, \"main\": true}\n");
  const unsigned features = CoreProcess::Scenario | (probe ? CoreProcess::LatencyProbe : CoreProcess::None);
  if (!server.start("server", features) || !client.start("client", features)) {
    figures.error = "tolvane-core did not start";
    return figures;
  }

  // Waits until the burst has been fed and the client's record has settled.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  std::vector<QJsonObject> fed;
  std::vector<QJsonObject> injected;
  std::size_t settled = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fed = server.record();
    const std::size_t moves = std::count_if(fed.begin(), fed.end(), [](const QJsonObject &line) {
      return line.value("input").toString() == "move";
    });
    injected.clear();
    for (const QJsonObject &line : client.record()) {
      if (injectedMotion(line)) {
        injected.push_back(line);
      }
    }
    // Settled: all fed, the last injection after the last feed, and nothing new since the last look.
    if (moves == 1 + kPacedMoves + kBurstMoves + kQueuedMoves && !injected.empty() && injected.size() == settled &&
        injected.back().value("clock").toDouble() >= fed.back().value("clock").toDouble()) {
      break;
    }
    settled = injected.size();
  }

  std::vector<double> fedClocks;
  for (const QJsonObject &line : fed) {
    if (line.value("input").toString() == "move") {
      fedClocks.push_back(line.value("clock").toDouble());
    }
  }
  if (fedClocks.size() != 1 + kPacedMoves + kBurstMoves + kQueuedMoves || injected.empty()) {
    figures.error = "the motions did not all cross in time";
    return figures;
  }

  // The paced moves go right one pixel each: the k-th lands at the entry x plus k.
  const double pacedStart = fedClocks[1];
  int entryX = -1;
  std::map<int, double> firstAtX;
  for (const QJsonObject &line : injected) {
    const double clock = line.value("clock").toDouble();
    const int x = line.value("x").toInt();
    if (clock < pacedStart) {
      entryX = x;
    } else if (!firstAtX.count(x)) {
      firstAtX[x] = clock;
    }
  }
  std::vector<double> latencies;
  for (int k = 1; k <= kPacedMoves && entryX >= 0; ++k) {
    const auto at = firstAtX.find(entryX + k);
    if (at != firstAtX.end() && at->second >= fedClocks[static_cast<std::size_t>(k)]) {
      latencies.push_back(at->second - fedClocks[static_cast<std::size_t>(k)]);
    }
  }
  figures.pairs = static_cast<int>(latencies.size());
  figures.medianMicros = percentile(latencies, 0.5);
  figures.p99Micros = percentile(latencies, 0.99);

  // The burst: every move fed at once; the rate is the moves over the time until the last
  // injected motion.
  // The stand-in feeds each move through the tap and waits for it, so the feed has a rate of its own;
  // the backlog is how long after the last feed the last move was injected.
  const double burstStart = fedClocks[1 + kPacedMoves];
  const double burstFed = fedClocks[kPacedMoves + kBurstMoves];
  const double queuedStart = fedClocks[1 + kPacedMoves + kBurstMoves];
  double lastInjected = 0;
  for (const QJsonObject &line : injected) {
    const double clock = line.value("clock").toDouble();
    if (clock < queuedStart) {
      lastInjected = clock;
    }
  }
  if (lastInjected > burstStart) {
    figures.burstRate = kBurstMoves / ((lastInjected - burstStart) / 1e6);
  }
  if (burstFed > burstStart) {
    figures.burstFedRate = (kBurstMoves - 1) / ((burstFed - burstStart) / 1e6);
  }
  figures.burstBacklogMicros = lastInjected - burstFed;
  // The queued run: its moves over the time until the last injected motion (the client injects the
  // moves that wait for it as one).
  const double queuedDrained = injected.back().value("clock").toDouble();
  if (queuedDrained > queuedStart) {
    figures.queuedRate = kQueuedMoves / ((queuedDrained - queuedStart) / 1e6);
  }

  if (probe) {
    // The marks are written when each core ends.
    server.signal(SIGTERM);
    client.signal(SIGTERM);
    server.waitForExit(10000);
    client.waitForExit(10000);
    const Marks serverMarks = readMarks(server.path("latency.txt"));
    const Marks clientMarks = readMarks(client.path("latency.txt"));
    stageBreakdown(figures, fedClocks, firstAtX, entryX, serverMarks, clientMarks);
    burstRates(figures, burstStart, serverMarks, clientMarks);
    queuedRates(figures, queuedStart, serverMarks, clientMarks);
  }
  figures.loopbackMicros = loopbackRoundTripMicros(2000);
  const auto pace =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(kPacedStep));
  figures.pacedLoopbackMicros = loopbackRoundTripMicros(kPacedMoves, pace);
  const std::vector<double> relayed = pacedRelayMicros(kWaits, kPacedMoves, pace);
  figures.relayMedianMicros = percentile(relayed, 0.5);
  figures.relayP99Micros = percentile(relayed, 0.99);
  return figures;
}

Figures measure(benchmark::State &state, bool probe)
{
  ensureQtApplication("bench_two_core_motion");
  Figures figures;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    figures = runPair(probe);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (!figures.error.isEmpty()) {
    // A machine that cannot run the pair in time says so and does not fail the run.
    state.SetLabel(figures.error.toStdString());
  }
  state.counters["loopback_rtt_us"] = figures.loopbackMicros;
  state.counters["loopback_paced_rtt_us"] = figures.pacedLoopbackMicros;
  state.counters["relay_paced_median_us"] = figures.relayMedianMicros;
  state.counters["relay_paced_p99_us"] = figures.relayP99Micros;
  return figures;
}

void BM_TwoCoreMotion(benchmark::State &state)
{
  const Figures figures = measure(state, false);
  if (!figures.error.isEmpty()) {
    return;
  }
  state.counters["latency_median_us"] = figures.medianMicros;
  state.counters["latency_p99_us"] = figures.p99Micros;
  state.counters["latency_pairs"] = figures.pairs;
  state.counters["burst_motions_per_s"] = figures.burstRate;
  state.counters["burst_fed_per_s"] = figures.burstFedRate;
  state.counters["burst_backlog_us"] = figures.burstBacklogMicros;
  state.counters["queued_motions_per_s"] = figures.queuedRate;
}
BENCHMARK(BM_TwoCoreMotion)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TwoCoreMotionStages(benchmark::State &state)
{
  const Figures figures = measure(state, true);
  if (!figures.error.isEmpty()) {
    return;
  }
  state.counters["latency_median_us"] = figures.medianMicros;
  state.counters["staged_pairs"] = figures.stagedPairs;
  for (int stage = 0; stage < kStages; ++stage) {
    state.counters[kStageNames[stage]] = figures.stageMedians[static_cast<std::size_t>(stage)];
  }
  for (int k = 0; k < kWaits; ++k) {
    state.counters[kWaitNames[k]] = figures.waitMedians[static_cast<std::size_t>(k)];
  }
  state.counters["burst_captured_per_s"] = figures.burstCapturedRate;
  state.counters["burst_server_core_own_per_s"] = figures.burstServerCoreRate;
  state.counters["burst_client_own_per_s"] = figures.burstClientRate;
  state.counters["queued_tap_per_s"] = figures.queuedStageRates[0];
  state.counters["queued_server_core_per_s"] = figures.queuedStageRates[1];
  state.counters["queued_client_core_per_s"] = figures.queuedStageRates[2];
}
BENCHMARK(BM_TwoCoreMotionStages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
