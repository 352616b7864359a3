// What the GUI costs the computer it runs on, measured from outside on the real programs: two
// built Tolvane GUIs (each starting its own core and its web engine's processes), each in a
// network namespace of its own on a virtual X server of its own, driven through their pages as
// two people would. For each process tree (the GUI, its web engine's processes, its core) the
// CPU it took over a window of time (user and system time from /proc/<pid>/stat, in per cent of
// one core), its proportional set size (PSS, from /proc/<pid>/smaps_rollup) and its private
// memory (the part of it no other process shares), in these cases:
//  - start: from the program's start to its main window mapped and to its page usable (the
//    page shows its first state), at its first start (which makes its settings and its TLS
//    certificate) and when it starts again on them;
//  - idle: both programs started, nothing shared;
//  - keyboard: the desk shares its keyboard and mouse, the laptop is connected to it;
//  - log flood: the same after a client that the desk's core refuses kept connecting for a
//    while (every refusal is a few log lines): the memory must not grow with the log;
//  - speech: the desk shares its microphone with the laptop, and the microphone hears a
//    speech-like voice (syllables of vowel formants at a varying pitch, with pauses): the
//    source's GUI redraws its level display all the while;
//  - mictest: the same voice in the desk's own microphone test (its level display alone).
// The figures are noisy: the machine's load is printed with them. Each window lasts 2 s with
// --benchmark_min_time under 1 s (CI's brief run), 10 s otherwise; setting the two programs up
// takes most of a minute either way.
#include "support/QtApplication.h"
#include "support/SyntheticVoice.h"
#include "support/system/TwoGuiComputers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kStartMs = 90000;
constexpr int kSharePort = 24800;
// How long the refused client keeps connecting, and how often.
constexpr int kFloodMs = 4000;
constexpr int kFloodEveryMs = 5;
constexpr int kShareAttempts = 3;
double g_windowSeconds = 10.0;

// The parts of a program's process tree.
enum class Part { Gui, WebEngine, Core };
constexpr Part kParts[] = {Part::Gui, Part::WebEngine, Part::Core};

const char *partName(Part part)
{
  switch (part) {
  case Part::Gui:
    return "gui";
  case Part::WebEngine:
    return "web";
  case Part::Core:
    return "core";
  }
  return "";
}

struct ProcessFacts
{
  int parent = 0;
  std::string name;
  // User and system time, in clock ticks.
  long long ticks = 0;
};

std::map<int, ProcessFacts> allProcesses()
{
  std::map<int, ProcessFacts> processes;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString &entry : entries) {
    bool number = false;
    const int pid = entry.toInt(&number);
    if (!number) {
      continue;
    }
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
      continue;
    }
    const QByteArray stat = file.readAll();
    // "pid (name) state ppid ..." where the name may hold spaces and parentheses.
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open) {
      continue;
    }
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state (0), ppid (1), ..., utime (11), stime (12).
    if (fields.size() < 13) {
      continue;
    }
    processes[pid] = {fields[1].toInt(), stat.mid(open + 1, close - open - 1).toStdString(),
                      fields[11].toLongLong() + fields[12].toLongLong()};
  }
  return processes;
}

Part partOf(const std::string &name)
{
  if (name.rfind("QtWebEngine", 0) == 0) {
    return Part::WebEngine;
  }
  if (name.rfind("tolvane-core", 0) == 0) {
    return Part::Core;
  }
  return Part::Gui;
}

// The process and its descendants, with what each is.
std::map<int, Part> treeOf(int root, const std::map<int, ProcessFacts> &processes)
{
  std::map<int, Part> tree;
  const auto found = processes.find(root);
  if (found == processes.end()) {
    return tree;
  }
  tree[root] = partOf(found->second.name);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto &[pid, facts] : processes) {
      if (!tree.contains(pid) && tree.contains(facts.parent)) {
        tree[pid] = partOf(facts.name);
        grew = true;
      }
    }
  }
  return tree;
}

struct Memory
{
  double pss = 0;
  // What the process alone holds (private clean and dirty pages): unlike the PSS it does not
  // change when other programs map the same libraries, so it shows growth on a shared machine.
  double priv = 0;
};

Memory memoryOf(int pid)
{
  Memory memory;
  QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) {
    return memory;
  }
  const auto mb = [](const QByteArray &line, qsizetype from) {
    return line.mid(from).trimmed().split(' ').first().toDouble() / 1024.0;
  };
  for (const QByteArray &line : file.readAll().split('\n')) {
    if (line.startsWith("Pss:")) {
      memory.pss = mb(line, 4);
    } else if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:")) {
      memory.priv += mb(line, 14);
    }
  }
  return memory;
}

struct Cost
{
  std::map<Part, double> cpuPercent;
  std::map<Part, double> pss;
  double priv = 0;
  double totalCpu() const
  {
    double sum = 0;
    for (const auto &[part, value] : cpuPercent) {
      sum += value;
    }
    return sum;
  }
  double totalPss() const
  {
    double sum = 0;
    for (const auto &[part, value] : pss) {
      sum += value;
    }
    return sum;
  }
};

// The CPU each program's tree took over the window and its PSS at the end.
std::vector<Cost> measure(const std::vector<GuiComputer *> &computers)
{
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  std::vector<std::map<int, long long>> before(computers.size());
  const std::map<int, ProcessFacts> first = allProcesses();
  for (std::size_t i = 0; i < computers.size(); ++i) {
    for (const auto &[pid, part] : treeOf(static_cast<int>(computers[i]->processId()), first)) {
      before[i][pid] = first.at(pid).ticks;
    }
  }
  QElapsedTimer window;
  window.start();
  QThread::msleep(static_cast<unsigned long>(g_windowSeconds * 1000));
  const double seconds = static_cast<double>(window.nsecsElapsed()) / 1e9;
  const std::map<int, ProcessFacts> last = allProcesses();
  std::vector<Cost> costs(computers.size());
  for (std::size_t i = 0; i < computers.size(); ++i) {
    for (const Part part : kParts) {
      costs[i].cpuPercent[part] = 0;
      costs[i].pss[part] = 0;
    }
    for (const auto &[pid, part] : treeOf(static_cast<int>(computers[i]->processId()), last)) {
      const auto earlier = before[i].find(pid);
      const long long used = last.at(pid).ticks - (earlier == before[i].end() ? 0 : earlier->second);
      costs[i].cpuPercent[part] += 100.0 * static_cast<double>(used) / ticksPerSecond / seconds;
      const Memory memory = memoryOf(pid);
      costs[i].pss[part] += memory.pss;
      costs[i].priv += memory.priv;
    }
  }
  return costs;
}

double loadAverage()
{
  QFile file(QStringLiteral("/proc/loadavg"));
  return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first().toDouble() : 0;
}

void report(benchmark::State &state, const std::string &name, GuiComputer &computer, const Cost &cost)
{
  std::printf("%-9s %-7s CPU %6.1f %% (gui %5.1f, web %5.1f, core %5.1f)  PSS %6.1f MB (gui %5.1f, web "
              "%5.1f, core %4.1f)  private %6.1f MB  load %.1f\n",
              name.c_str(), computer.name().toStdString().c_str(), cost.totalCpu(),
              cost.cpuPercent.at(Part::Gui), cost.cpuPercent.at(Part::WebEngine),
              cost.cpuPercent.at(Part::Core), cost.totalPss(), cost.pss.at(Part::Gui),
              cost.pss.at(Part::WebEngine), cost.pss.at(Part::Core), cost.priv, loadAverage());
  std::fflush(stdout);
  const std::string prefix = name + "_" + computer.name().toStdString() + "_";
  state.counters[prefix + "cpu_pct"] = cost.totalCpu();
  state.counters[prefix + "pss_MB"] = cost.totalPss();
  state.counters[prefix + "private_MB"] = cost.priv;
  for (const Part part : kParts) {
    state.counters[prefix + partName(part) + "_cpu_pct"] = cost.cpuPercent.at(part);
  }
}

// Starts the program and times its main window and its usable page, in milliseconds. The first
// start makes the settings file and the TLS certificate; a later one reads them.
bool startTimed(GuiComputer &computer, bool first, double &shownMs, double &usableMs, QString &error)
{
  // A person who already answered the first start's question about update checks.
  if (first && (!QDir().mkpath(computer.path(QStringLiteral("config/Tolvane"))) ||
                !computer.writeFile(QStringLiteral("config/Tolvane/Tolvane.conf"),
                                    "[gui]\nenableUpdateCheck=false\n"))) {
    error = QStringLiteral("cannot write the settings");
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  if (!computer.launch(QStringLiteral(TOLVANE_PATH), kStartMs)) {
    error = computer.error();
    return false;
  }
  shownMs = -1;
  usableMs = -1;
  bool attached = false;
  const QDeadlineTimer deadline(kStartMs);
  while (shownMs < 0 || usableMs < 0) {
    if (shownMs < 0 && computer.mainWindowShown()) {
      shownMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    attached = attached || computer.tryAttach();
    // Ready once the page shows its first state (before it, the status reads "Loading desktop
    // connection").
    if (attached && usableMs < 0 &&
        computer.page()
            .evaluate(QStringLiteral("document.body.innerText.includes('Not running')"), 1000)
            .toBool()) {
      usableMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    computer.tend();
    if (deadline.hasExpired() || !computer.running()) {
      error = QStringLiteral("%1 did not show a usable page: %2\n%3")
                  .arg(computer.name(), computer.page().error(), computer.logTail(20));
      return false;
    }
    QThread::msleep(5);
  }
  return true;
}

// A client the desk refuses: it connects to the desk's sharing port from the laptop's namespace
// and hangs up at once, over and over. Returns the number of connections made.
int refusedClient(GuiComputer &from, const QString &address)
{
  int connections = 0;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < kFloodMs) {
    const int fd = from.socketInside();
    if (fd < 0) {
      break;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(kSharePort);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &target.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0) {
      ++connections;
      static const char kGarbage[] = "not a client\n";
      ::send(fd, kGarbage, sizeof kGarbage - 1, MSG_NOSIGNAL);
    }
    ::close(fd);
    QThread::msleep(kFloodEveryMs);
  }
  return connections;
}

void screenshots(TwoGuiComputers &computers, const char *prefix)
{
  const QString folder =
      computers.screenshots(QStringLiteral(TOLVANE_BUILD_DIR "/screenshots"), QString::fromLatin1(prefix));
  if (!folder.isEmpty()) {
    std::printf("screenshots: %s/%s-desk.png and -laptop.png\n", folder.toStdString().c_str(), prefix);
  }
}

// A speech-like voice as a 16-bit mono WAV file at 48 kHz.
QByteArray speechWav(double seconds)
{
  const std::vector<float> voice = voice_signals::speech(
      static_cast<std::size_t>(seconds * voice_signals::kRate), voice_signals::talker(), 0.15);
  const auto put32 = [](QByteArray &out, quint32 value) {
    for (int i = 0; i < 4; ++i) {
      out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    }
  };
  const auto put16 = [](QByteArray &out, quint16 value) {
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>(value >> 8));
  };
  const auto bytes = static_cast<quint32>(voice.size() * 2);
  QByteArray wav = "RIFF";
  put32(wav, 36 + bytes);
  wav += "WAVEfmt ";
  put32(wav, 16);
  put16(wav, 1);
  put16(wav, 1);
  put32(wav, 48000);
  put32(wav, 48000 * 2);
  put16(wav, 2);
  put16(wav, 16);
  wav += "data";
  put32(wav, bytes);
  for (const float sample : voice) {
    put16(wav, static_cast<quint16>(static_cast<qint16>(std::lround(sample * 32767.0f))));
  }
  return wav;
}

void BM_GuiCost(benchmark::State &state)
{
  if (::geteuid() != 0) {
    state.SkipWithError("making network namespaces needs root");
    return;
  }
  ensureQtApplication("bench_gui_cost");
  for (auto _ : state) {
    TwoGuiComputers computers;
    if (!computers.ok()) {
      state.SkipWithError(computers.error().toStdString().c_str());
      return;
    }
    GuiComputer &desk = computers.desk();
    GuiComputer &laptop = computers.laptop();
    const QString gate = desk.path(QStringLiteral("speak"));
    const QByteArray deskScenario =
        "{\"microphone\": \"silence\"}\n{\"startWhenExists\": \"" + gate.toUtf8() +
        "\"}\n{\"at\": 0.0, \"microphone\": {\"wav\": \"speech.wav\", \"loop\": true}}\n";
    if (!desk.writeFile(QStringLiteral("scenario.jsonl"), deskScenario) ||
        !desk.writeFile(QStringLiteral("speech.wav"), speechWav(8.0)) ||
        !laptop.writeFile(QStringLiteral("scenario.jsonl"), "{\"microphone\": \"silence\"}\n")) {
      state.SkipWithError("cannot write the scenarios");
      return;
    }
    const auto fail = [&](const QString &why) {
      state.SkipWithError((why + QLatin1Char('\n') + computers.report()).toStdString().c_str());
    };
    // Each program starts for the first time, quits and starts again, as it does on any later day.
    for (GuiComputer *computer : {&desk, &laptop}) {
      for (const bool first : {true, false}) {
        double shownMs = 0;
        double usableMs = 0;
        QString error;
        if ((!first && !computer->quit(kStartMs)) || !startTimed(*computer, first, shownMs, usableMs, error)) {
          fail(error.isEmpty() ? computer->error() : error);
          return;
        }
        const char *which = first ? "first" : "again";
        std::printf("start     %-7s %s  window shown %6.0f ms, page usable %6.0f ms  load %.1f\n",
                    computer->name().toStdString().c_str(), which, shownMs, usableMs, loadAverage());
        const std::string prefix = "start_" + computer->name().toStdString() + "_" + which + "_";
        state.counters[prefix + "window_ms"] = shownMs;
        state.counters[prefix + "usable_ms"] = usableMs;
      }
    }
    if (!computers.nameComputers()) {
      fail(computers.error());
      return;
    }
    // Let the pages settle after the start and the naming.
    QThread::sleep(1);
    std::vector<Cost> costs = measure({&desk, &laptop});
    report(state, "idle", desk, costs[0]);
    report(state, "idle", laptop, costs[1]);

    if (!computers.shareKeyboardAndMouse()) {
      fail(computers.error());
      return;
    }
    QThread::sleep(1);
    costs = measure({&desk, &laptop});
    report(state, "keyboard", desk, costs[0]);
    report(state, "keyboard", laptop, costs[1]);

    const int connections = refusedClient(laptop, desk.address());
    std::printf("log flood: %d refused connections to the desk\n", connections);
    costs = measure({&desk});
    report(state, "logflood", desk, costs[0]);

    if (!computers.pairAudio()) {
      fail(computers.error());
      return;
    }
    QFile speak(gate);
    if (!speak.open(QIODevice::WriteOnly)) {
      state.SkipWithError("cannot open the gate of the voice");
      return;
    }
    speak.close();
    // On a busy machine a share may end by itself (a gap of a quarter second in its packets):
    // a window counts only when the share ran all through it.
    const QString active = QStringLiteral("Audio sharing is active");
    bool held = false;
    for (int attempt = 0; attempt < kShareAttempts && !held; ++attempt) {
      if (!computers.shareMicrophone()) {
        continue;
      }
      QThread::sleep(1);
      costs = measure({&desk, &laptop});
      held = desk.page().shows(active, 0) && laptop.page().shows(active, 0);
      std::printf("speech share %s through the window\n", held ? "held" : "ended");
    }
    state.counters["speech_share_held"] = held ? 1 : 0;
    if (held) {
      report(state, "speech", desk, costs[0]);
      report(state, "speech", laptop, costs[1]);
      screenshots(computers, "gui-cost-speech");
    } else {
      std::printf("speech    the share never held through a window (load %.1f): not measured\n",
                  loadAverage());
    }

    // The same voice in the source's own microphone test: its level display alone, whatever the
    // network does.
    // A share that ended by itself may still be on its way out on the desk's page.
    const QString stop = QStringLiteral("Stop audio sharing");
    if (desk.page().shows(stop, 0)) {
      desk.page().click(stop, 10000);
    }
    if (!computers.shows(desk, QStringLiteral("Audio sharing is off"), 30000) ||
        !computers.click(desk, QStringLiteral("Test microphone level"), 10000)) {
      fail(QStringLiteral("the microphone test did not start: ") + computers.error());
      return;
    }
    QThread::sleep(1);
    costs = measure({&desk});
    report(state, "mictest", desk, costs[0]);
    // The level display in view, as the person looks at it.
    desk.page().evaluate(
        QStringLiteral("document.querySelector('.meter').scrollIntoView({block: 'center'})"));
    QThread::msleep(300);
    screenshots(computers, "gui-cost-test");
  }
}

} // namespace

BENCHMARK(BM_GuiCost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
  // CI's brief run asks for a short minimum time: the windows shrink with it.
  for (int i = 1; i < argc; ++i) {
    constexpr const char *kMinTime = "--benchmark_min_time=";
    if (std::strncmp(argv[i], kMinTime, std::strlen(kMinTime)) == 0 &&
        std::atof(argv[i] + std::strlen(kMinTime)) < 1.0) {
      g_windowSeconds = 2.0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
