// Pointer motion on the client end: a burst of "DMMV" messages that arrived in
// one read, then a button, handled by the server proxy down to the computer's
// back end. Motion is the bulk of the traffic; a burst is coalesced into one
// move before the button.

#include "client/Client.h"
#include "client/ServerProxy1_8.h"
#include "computer/Computer.h"
#include "protocol/PacketStreamFilter.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "runtime/Arch.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/Log.h"
#include "settings/Settings.h"

#include "support/MemoryStream.h"
#include "support/RecordingInjectionComputer.h"
#include "support/TemporarySettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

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

// A connected client past its hand-shake, reading from memory.
class ClientRig
{
public:
  ClientRig()
  {
    m_settings.setUp("bench_client_motion");
    m_events.addEvent(Event(brimlock::EventTypes::Quit));
    m_events.loop();

    auto backEnd = std::make_unique<RecordingInjectionComputer>(&m_events);
    m_backEnd = backEnd.get();
    m_computer = std::make_unique<brimlock::Computer>(std::move(backEnd), &m_events);
    m_client = std::make_unique<Client>(&m_events, "laptop", NetworkAddress("127.0.0.1", 24800), nullptr,
                                        m_computer.get());
    m_stream = std::make_unique<PacketStreamFilter>(&m_events, &m_wire, false);
    m_proxy = std::make_unique<ServerProxy1_8>(m_client.get(), m_stream.get(), &m_events);
    const std::vector<uint32_t> none;
    receive(packet(kMsgCResetOptions) + packet(kMsgDSetOptions, &none));
    m_backEnd->takeCalls();
  }
  ~ClientRig()
  {
    m_proxy.reset();
    m_stream.reset();
    m_client.reset();
    m_computer.reset();
  }

  template <typename... Args> std::string packet(const char *format, Args... args)
  {
    MemoryStream scratch(&m_events);
    ProtocolUtil::writef(&scratch, format, args...);
    const std::string &body = scratch.written();
    const auto n = static_cast<uint32_t>(body.size());
    return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)} +
           body;
  }

  void receive(const std::string &bytes)
  {
    m_wire.deliver(bytes);
    Event event;
    while (m_events.getEvent(event, 0.0)) {
      m_events.dispatchEvent(event);
      Event::deleteData(event);
    }
    m_wire.clearWritten();
  }

  RecordingInjectionComputer &backEnd() { return *m_backEnd; }

private:
  TemporarySettings m_settings;
  EventQueue m_events;
  MemoryStream m_wire{&m_events};
  RecordingInjectionComputer *m_backEnd = nullptr;
  std::unique_ptr<brimlock::Computer> m_computer;
  std::unique_ptr<Client> m_client;
  std::unique_ptr<PacketStreamFilter> m_stream;
  std::unique_ptr<ServerProxy1_8> m_proxy;
};

void BM_ClientMotionBurst(benchmark::State &state)
{
  arch();
  ClientRig rig;
  const auto burst = static_cast<int>(state.range(0));
  std::string bytes;
  for (int i = 0; i < burst; ++i) {
    bytes += rig.packet(kMsgDMouseMove, i, i);
  }
  bytes += rig.packet(kMsgDMouseDown, 1);

  for (auto _ : state) {
    rig.receive(bytes);
    const auto calls = rig.backEnd().takeCalls();
    if (calls.size() != 2) {
      state.SkipWithError("the burst was not coalesced into one move and the button");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * (burst + 1));
}
BENCHMARK(BM_ClientMotionBurst)->Arg(1)->Arg(16)->Arg(256);

} // namespace

BENCHMARK_MAIN();
