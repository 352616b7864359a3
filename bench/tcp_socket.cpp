// Loopback round-trip latency of a small write through two TCPSockets, the socket multiplexer and
// the event queue, beside the same round trip on plain blocking sockets; and bulk throughput.

#include "net/NetworkAddress.h"
#include "net/SocketMultiplexer.h"
#include "net/TCPListenSocket.h"
#include "net/TCPSocket.h"
#include "runtime/Arch.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/Log.h"

#include "RawSockets.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using brimlock::EventTypes;

namespace {

constexpr uint32_t kMessageSize = 16;

void ensureRuntime()
{
  static Arch arch;
  static Log log(true);
}

// A listening socket whose platform handle can be reached, to learn the port that bind chose.
class PortListenSocket : public TCPListenSocket
{
public:
  using TCPListenSocket::getSocket;
  using TCPListenSocket::TCPListenSocket;
};

// Counts bytes and lets one thread wait for a total.
class ByteCounter
{
public:
  void add(size_t n)
  {
    {
      std::lock_guard lock(m_mutex);
      m_count += n;
    }
    m_changed.notify_one();
  }
  void waitFor(size_t total)
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_count >= total; });
  }
  size_t count()
  {
    std::lock_guard lock(m_mutex);
    return m_count;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  size_t m_count = 0;
};

// A connected pair of TCP sockets, an event loop on its own thread (the core thread) and the
// multiplexer, as the core runs them. The server end's input is handled on the loop thread.
class SocketRig
{
public:
  explicit SocketRig(bool echo)
  {
    m_loop = std::thread([this] { m_events.loop(); });
    m_events.waitForReady();

    m_listener =
        std::make_unique<PortListenSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
    ByteCounter connecting;
    m_events.addHandler(EventTypes::ListenSocketConnecting, m_listener->getEventTarget(),
                        [&](const Event &) { connecting.add(1); });
    NetworkAddress any("127.0.0.1", 0);
    any.resolve();
    m_listener->bind(any);

    m_client = std::make_unique<TCPSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
    m_client->connect(loopback(listenerPort()));
    connecting.waitFor(1);
    m_server = m_listener->accept();

    m_events.addHandler(EventTypes::StreamInputReady, m_server->getEventTarget(),
                        [this, echo](const Event &) {
                          // Input is announced only when it arrives in an empty buffer: take all of it.
                          char data[64 * 1024];
                          uint32_t n = 0;
                          while ((n = m_server->read(data, sizeof(data))) > 0) {
                            if (echo) {
                              m_server->write(data, n);
                            }
                            m_serverReceived.add(n);
                          }
                        });
    m_events.addHandler(EventTypes::StreamInputReady, m_client->getEventTarget(), [this](const Event &) {
      char data[4096];
      uint32_t n = 0;
      while ((n = m_client->read(data, sizeof(data))) > 0) {
        m_clientReceived.add(n);
      }
    });
  }

  // The loop stops first: its handlers use the sockets.
  ~SocketRig()
  {
    m_events.addEvent(Event(EventTypes::Quit));
    m_loop.join();
    m_client.reset();
    m_server.reset();
    m_listener.reset();
  }

  TCPSocket &client() { return *m_client; }
  ByteCounter &clientReceived() { return m_clientReceived; }
  ByteCounter &serverReceived() { return m_serverReceived; }

private:
  static NetworkAddress loopback(int port)
  {
    NetworkAddress address("127.0.0.1", port);
    address.resolve();
    return address;
  }

  int listenerPort() const
  {
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    getsockname(m_listener->getSocket()->m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
    return ntohs(addr.sin_port);
  }

  EventQueue m_events;
  std::thread m_loop;
  SocketMultiplexer m_multiplexer;
  std::unique_ptr<PortListenSocket> m_listener;
  std::unique_ptr<TCPSocket> m_client;
  std::unique_ptr<IDataSocket> m_server;
  ByteCounter m_clientReceived;
  ByteCounter m_serverReceived;
};

void BM_TCPSocketRoundTrip(benchmark::State &state)
{
  ensureRuntime();
  SocketRig rig(true);
  const char message[kMessageSize] = "round trip";
  std::vector<double> samples;
  size_t expected = 0;
  for (auto _ : state) {
    const double start = Arch::time();
    rig.client().write(message, kMessageSize);
    expected += kMessageSize;
    rig.clientReceived().waitFor(expected);
    samples.push_back(Arch::time() - start);
  }
  reportLatency(state, samples);
}
BENCHMARK(BM_TCPSocketRoundTrip)->UseRealTime();

void BM_RawSocketRoundTrip(benchmark::State &state)
{
  rawRoundTrip(state, kMessageSize);
}
BENCHMARK(BM_RawSocketRoundTrip)->UseRealTime();

// Bulk transfer: 64 MiB per iteration queued on one end and taken by the other end's input
// handler. The connection is made once, outside the timing: setting up and stopping its threads
// (whose join polls every 50 ms) would otherwise cost as much as the transfer.
void BM_TCPSocketThroughput(benchmark::State &state)
{
  ensureRuntime();
  constexpr size_t kTotal = 64u << 20;
  constexpr uint32_t kPiece = 64 * 1024;
  const std::vector<char> piece(kPiece, 'x');
  SocketRig rig(false);
  size_t expected = 0;
  for (auto _ : state) {
    for (size_t done = 0; done < kTotal; done += kPiece) {
      rig.client().write(piece.data(), kPiece);
    }
    expected += kTotal;
    rig.serverReceived().waitFor(expected);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_TCPSocketThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawSocketThroughput(benchmark::State &state)
{
  rawThroughput(state, 64u << 20);
}
BENCHMARK(BM_RawSocketThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
