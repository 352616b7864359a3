// Pointer motion through the sharing server: the time from a motion captured
// on the server's computer (posted as its back end posts it) to the "DMMV"
// read on a connected client's socket over loopback, and the motion rate the
// server sustains end to end.

#include "computer/Computer.h"
#include "computer/MotionInfo.h"
#include "net/NetworkAddress.h"
#include "net/SocketMultiplexer.h"
#include "net/TCPSocketFactory.h"
#include "runtime/Arch.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/Log.h"
#include "server/ClientListener.h"
#include "server/ClientProxy.h"
#include "server/Config.h"
#include "server/PrimaryClient.h"
#include "server/Server.h"
#include "settings/Settings.h"

#include "support/LoopbackPort.h"
#include "support/SettingsTlsPaths.h"
#include "support/SimulatedServerComputer.h"
#include "support/TemporarySettings.h"
#include "support/WireClient.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Arch &arch()
{
  static Arch instance;
  static bool ready = [] {
    instance.init();
    static Log log(true);
    log.setFilter(LogLevel::Level::Warning);
    return true;
  }();
  (void)ready;
  return instance;
}

// A server with its own computer "s" and one connected 1.8 client "b" to its
// right, the cursor already on "b"; the core loop runs on its own thread.
class MotionRig
{
public:
  MotionRig()
  {
    m_settings.setUp("bench_server_motion");
    for (const char *name : {"s", "b"}) {
      Settings::setValue(QStringLiteral("computer_%1/name").arg(name), QString::fromLatin1(name));
      m_config.addComputer(name);
    }
    m_config.connect("s", brimlock::server::Direction::Right, 0, 1, "b", 0, 1);
    m_config.connect("b", brimlock::server::Direction::Left, 0, 1, "s", 0, 1);

    auto backEnd = std::make_unique<SimulatedServerComputer>(&m_events);
    m_platform = backEnd.get();
    m_computer = std::make_unique<brimlock::Computer>(std::move(backEnd), &m_events);
    m_primary = std::make_unique<PrimaryClient>("s", m_computer.get());
    m_server = std::make_unique<Server>(m_config, m_primary.get(), m_computer.get(), &m_events);
    const int port = freeLoopbackPort();
    NetworkAddress address("127.0.0.1", port);
    address.resolve();
    m_listener = std::make_unique<ClientListener>(
        address, std::make_unique<TCPSocketFactory>(&m_events, &m_multiplexer, settingsTlsPaths()), &m_events,
        SecurityLevel::PlainText);
    m_listener->setServer(m_server.get());
    m_events.addHandler(brimlock::EventTypes::ClientAccepted, m_listener.get(), [this](const Event &) {
      if (std::unique_ptr<ClientProxy> client = m_listener->getNextClient()) {
        m_server->adoptClient(std::move(client));
      }
    });
    m_loop = std::thread([this] { m_events.loop(); });

    m_client = std::make_unique<WireClient>(port);
    expectPacket("Quillet");
    m_client->sendPacket(wire::helloReply("Quillet", 1, 8, "b"));
    expectPacket("QINF");
    m_client->sendPacket(wire::info(0, 0, 1280, 800, 640, 400));
    expectPacket("DSOP");
    post(brimlock::EventTypes::PrimaryMotionOnPrimary, 1919, 540);
    expectPacket("CINN");
    // From the entry at b's left edge to its middle.
    post(brimlock::EventTypes::PrimaryMotionOnSecondary, 640, 0);
    expectPacket("DMMV");
  }

  ~MotionRig()
  {
    m_events.addEvent(Event(brimlock::EventTypes::Quit));
    m_loop.join();
    m_client.reset();
    m_events.removeHandler(brimlock::EventTypes::ClientAccepted, m_listener.get());
    m_server.reset();
    m_listener.reset();
    m_primary.reset();
    m_computer.reset();
  }

  void post(brimlock::EventTypes type, int32_t x, int32_t y)
  {
    m_events.addEvent(Event(type, m_platform, MotionInfo::alloc(x, y)));
  }

  // A motion on the client, alternating right and left so the cursor stays put.
  void move()
  {
    m_direction = -m_direction;
    post(brimlock::EventTypes::PrimaryMotionOnSecondary, m_direction, 0);
  }

  // Waits for the next packet whose body starts with the code; false after 5 s.
  bool expectPacket(const char *code)
  {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string body;
    while (Clock::now() < deadline) {
      if (m_client->tryReadPacket(body)) {
        if (body.rfind(code, 0) == 0) {
          return true;
        }
        continue;
      }
      pollfd wait{m_client->fd(), POLLIN, 0};
      ::poll(&wait, 1, 10);
    }
    return false;
  }

  // Keeps the client alive for the server's heartbeat.
  void keepAlive() { m_client->sendPacket("CALV"); }

private:
  // The platform object comes before everything that makes a mutex.
  struct ArchReady
  {
    ArchReady() { arch(); }
  } m_archReady;
  TemporarySettings m_settings;
  EventQueue m_events;
  SocketMultiplexer m_multiplexer;
  brimlock::server::Config m_config{&m_events};
  SimulatedServerComputer *m_platform = nullptr;
  std::unique_ptr<brimlock::Computer> m_computer;
  std::unique_ptr<PrimaryClient> m_primary;
  std::unique_ptr<Server> m_server;
  std::unique_ptr<ClientListener> m_listener;
  std::unique_ptr<WireClient> m_client;
  std::thread m_loop;
  int32_t m_direction = 1;
};

double percentile(std::vector<double> samples, double fraction)
{
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))];
}

// One motion at a time: posted, then its DMMV awaited on the client socket.
void BM_MotionToClientLatency(benchmark::State &state)
{
  MotionRig rig;
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    rig.move();
    if (!rig.expectPacket("DMMV")) {
      state.SkipWithError("no DMMV within 5 s");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (samples.size() % 1000 == 0) {
      rig.keepAlive();
    }
  }
  if (!samples.empty()) {
    state.counters["median_us"] = percentile(samples, 0.5);
    state.counters["p99_us"] = percentile(samples, 0.99);
  }
}
BENCHMARK(BM_MotionToClientLatency)->Iterations(20000)->UseRealTime();

// A burst of motions posted as fast as the capture side can, all awaited on
// the client: the rate the server sustains end to end.
void BM_SustainedMotionRate(benchmark::State &state)
{
  MotionRig rig;
  const int64_t burst = state.range(0);
  for (auto _ : state) {
    for (int64_t i = 0; i < burst; ++i) {
      rig.move();
    }
    for (int64_t i = 0; i < burst; ++i) {
      if (!rig.expectPacket("DMMV")) {
        state.SkipWithError("the server fell behind by more than 5 s");
        return;
      }
    }
    rig.keepAlive();
  }
  state.counters["motions_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * burst), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SustainedMotionRate)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
