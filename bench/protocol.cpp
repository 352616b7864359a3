// Throughput of the protocol layer: mouse-move sized messages through writef,
// the packet framing and readf (in memory, and across a loopback TCP
// connection), and clipboards marshalled, chunked and reassembled.

#include "net/NetworkAddress.h"
#include "net/SocketMultiplexer.h"
#include "net/TCPListenSocket.h"
#include "net/TCPSocket.h"
#include "protocol/Clipboard.h"
#include "protocol/ClipboardChunk.h"
#include "protocol/PacketStreamFilter.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "protocol/StreamChunker.h"
#include "runtime/Arch.h"
#include "runtime/EventQueue.h"
#include "runtime/Log.h"

#include "support/LoopbackPort.h"
#include "support/ManualEventQueue.h"
#include "support/MemoryStream.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// Two packet filters joined in memory.
struct MemoryPipe
{
  void transfer()
  {
    const std::string bytes = outSocket->written();
    outSocket->clearWritten();
    inSocket->deliver(bytes);
    events.dispatchAll();
  }

  ManualEventQueue events;
  MemoryStream *outSocket = new MemoryStream(&events);
  MemoryStream *inSocket = new MemoryStream(&events);
  PacketStreamFilter out{&events, outSocket, true};
  PacketStreamFilter in{&events, inSocket, true};
};

// Reads every whole message as the protocol code does: code, then fields.
int readMouseMoves(PacketStreamFilter &in)
{
  int count = 0;
  char code[4];
  while (in.read(code, 4) == 4) {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    if (ProtocolUtil::readf(&in, kMsgDMouseMove + 4, &x, &y)) {
      ++count;
    }
  }
  return count;
}

void BM_MouseMovesInMemory(benchmark::State &state)
{
  arch();
  MemoryPipe pipe;
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      ProtocolUtil::writef(&pipe.out, kMsgDMouseMove, i & 0x7FFF, -i & 0x7FFF);
    }
    pipe.transfer();
    if (readMouseMoves(pipe.in) != batch) {
      state.SkipWithError("messages lost");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MouseMovesInMemory)->Arg(1)->Arg(64);

void BM_ClipboardInMemory(benchmark::State &state)
{
  arch();
  MemoryPipe pipe;
  pipe.events.addHandler(brimlock::EventTypes::ClipboardSending, &pipe, [&pipe](const Event &event) {
    ClipboardChunk::send(&pipe.out, event.getDataObject());
  });
  Clipboard source;
  source.open(0);
  source.empty();
  source.add(IClipboard::kText, std::string(static_cast<std::size_t>(state.range(0)), 'c'));
  source.close();

  for (auto _ : state) {
    const std::string data = source.marshall();
    StreamChunker::sendClipboard(data.data(), data.size(), 0, 1, &pipe.events, &pipe);
    pipe.events.dispatchAll();
    pipe.transfer();

    std::string cached;
    ClipboardID id = 0;
    std::uint32_t sequence = 0;
    ClipboardChunkAssemblyState assembly;
    ClipboardChunkAssemblyStatus status = ClipboardChunkAssemblyStatus::Failed;
    char code[4];
    while (pipe.in.read(code, 4) == 4) {
      status = ClipboardChunk::assemble(&pipe.in, cached, id, sequence, assembly, 64 * 1024 * 1024);
    }
    if (status != ClipboardChunkAssemblyStatus::Finished) {
      state.SkipWithError("clipboard not reassembled");
      break;
    }
    Clipboard target;
    target.unmarshall(cached, 0);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClipboardInMemory)->Arg(64 * 1024)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMillisecond);

// A client and a server end joined by a TCP connection on 127.0.0.1, both
// framed by packet filters, with the event loop on a thread of its own. The
// server end counts the mouse moves it reads and assembles clipboards.
class LoopbackConnection
{
public:
  LoopbackConnection()
  {
    arch();
    const NetworkAddress address = resolved(freeLoopbackPort());
    m_listener =
        std::make_unique<TCPListenSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
    m_events.addHandler(brimlock::EventTypes::ListenSocketConnecting, m_listener->getEventTarget(),
                        [this](const Event &) { onAccept(); });
    m_listener->bind(address);

    auto *socket = new TCPSocket(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
    m_events.addHandler(
        brimlock::EventTypes::SocketConnected, socket->getEventTarget(), [this, socket](const Event &) {
          m_events.removeHandlers(socket->getEventTarget());
          m_client = std::make_unique<PacketStreamFilter>(&m_events, socket, true);
          m_events.addHandler(brimlock::EventTypes::ClipboardSending, this, [this](const Event &event) {
            ClipboardChunk::send(m_client.get(), event.getDataObject());
          });
          notify();
        });
    socket->connect(address);
    m_loop = std::thread([this] { m_events.loop(); });
    waitUntil([this] { return m_client && m_server; });
  }
  LoopbackConnection(const LoopbackConnection &) = delete;
  LoopbackConnection &operator=(const LoopbackConnection &) = delete;
  ~LoopbackConnection()
  {
    m_events.addEvent(Event(brimlock::EventTypes::Quit));
    m_loop.join();
    m_events.removeHandlers(this);
    m_events.removeHandlers(m_listener->getEventTarget());
    if (m_server) {
      m_events.removeHandlers(m_server->getEventTarget());
    }
    m_client.reset();
    m_server.reset();
    m_listener.reset();
  }

  PacketStreamFilter &client() { return *m_client; }
  // Chunks posted to this target on these events are written by the client end.
  IEventQueue *events() { return &m_events; }
  void *chunkTarget() { return this; }

  // Waits until the server end has read this many mouse moves in all.
  bool waitForMoves(std::uint64_t total)
  {
    return waitUntil([this, total] { return m_moves >= total; });
  }
  bool waitForClipboards(std::uint64_t total)
  {
    return waitUntil([this, total] { return m_clipboards >= total; });
  }

private:
  static NetworkAddress resolved(int port)
  {
    NetworkAddress address("127.0.0.1", port);
    address.resolve();
    return address;
  }

  void onAccept()
  {
    std::unique_ptr<IDataSocket> socket = m_listener->accept();
    if (!socket) {
      return;
    }
    m_server = std::make_unique<PacketStreamFilter>(&m_events, socket.release(), true);
    m_events.addHandler(brimlock::EventTypes::StreamInputReady, m_server->getEventTarget(),
                        [this](const Event &) { onInput(); });
    notify();
  }

  void onInput()
  {
    char code[4];
    while (m_server->read(code, 4) == 4) {
      if (code[0] == 'D' && code[1] == 'C') {
        ClipboardID id = 0;
        std::uint32_t sequence = 0;
        if (ClipboardChunk::assemble(m_server.get(), m_cached, id, sequence, m_assembly, 64 * 1024 * 1024) ==
            ClipboardChunkAssemblyStatus::Finished) {
          Clipboard clipboard;
          clipboard.unmarshall(m_cached, 0);
          m_cached.clear();
          ++m_clipboards;
        }
        continue;
      }
      std::uint16_t x = 0;
      std::uint16_t y = 0;
      if (ProtocolUtil::readf(m_server.get(), kMsgDMouseMove + 4, &x, &y)) {
        ++m_moves;
      }
    }
    notify();
  }

  void notify()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
  }

  template <class Condition> bool waitUntil(Condition condition)
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), condition);
  }

  EventQueue m_events;
  SocketMultiplexer m_multiplexer;
  std::unique_ptr<TCPListenSocket> m_listener;
  std::unique_ptr<PacketStreamFilter> m_client;
  std::unique_ptr<PacketStreamFilter> m_server;
  std::string m_cached;
  ClipboardChunkAssemblyState m_assembly;
  std::atomic<std::uint64_t> m_moves{0};
  std::atomic<std::uint64_t> m_clipboards{0};
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::thread m_loop;
};

void BM_MouseMovesOverLoopback(benchmark::State &state)
{
  LoopbackConnection connection;
  const int batch = static_cast<int>(state.range(0));
  std::uint64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      ProtocolUtil::writef(&connection.client(), kMsgDMouseMove, i & 0x7FFF, -i & 0x7FFF);
    }
    sent += batch;
    if (!connection.waitForMoves(sent)) {
      state.SkipWithError("messages lost");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MouseMovesOverLoopback)->Arg(1)->Arg(64)->UseRealTime();

void BM_ClipboardOverLoopback(benchmark::State &state)
{
  LoopbackConnection connection;
  Clipboard source;
  source.open(0);
  source.empty();
  source.add(IClipboard::kText, std::string(static_cast<std::size_t>(state.range(0)), 'c'));
  source.close();
  std::uint64_t sent = 0;
  for (auto _ : state) {
    const std::string data = source.marshall();
    StreamChunker::sendClipboard(data.data(), data.size(), 0, 1, connection.events(),
                                 connection.chunkTarget());
    ++sent;
    if (!connection.waitForClipboards(sent)) {
      state.SkipWithError("clipboard not reassembled");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClipboardOverLoopback)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
