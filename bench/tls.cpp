// TLS on loopback: full handshakes (connect, handshake, fingerprint checks on both ends) per
// second; bulk throughput and the 16-byte round trip of one connection under TLS, beside plain TCP
// through the same sockets and plain blocking sockets, in the same run.
#include "net/FingerprintDatabase.h"
#include "net/NetworkAddress.h"
#include "net/SecureListenSocket.h"
#include "net/SecureSocket.h"
#include "net/SecureUtils.h"
#include "net/SocketMultiplexer.h"
#include "net/TCPListenSocket.h"
#include "net/TCPSocket.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkBSD.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/Log.h"
#include "settings/Settings.h"
#include "support/SettingsTlsPaths.h"
#include "support/TemporarySettings.h"

#include "RawSockets.h"

#include <QCoreApplication>
#include <QFile>

#include <openssl/pem.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

using brimlock::EventTypes;

// The core's runtime: an event loop on its own thread (the core thread) and one multiplexer.
struct Runtime
{
  EventQueue events;
  std::thread loop;
  SocketMultiplexer multiplexer;

  std::mutex mutex;
  std::condition_variable changed;
  std::multiset<std::pair<void *, EventTypes>> seen;
  std::unique_ptr<IDataSocket> accepted;

  Runtime()
  {
    loop = std::thread([this] { events.loop(); });
    events.waitForReady();
  }
  ~Runtime()
  {
    events.addEvent(Event(EventTypes::Quit));
    loop.join();
  }

  void watch(void *target, EventTypes type)
  {
    events.addHandler(type, target, [this](const Event &event) {
      std::lock_guard lock(mutex);
      seen.insert({event.getTarget(), event.getType()});
      changed.notify_all();
    });
  }

  void waitFor(void *target, EventTypes type)
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return seen.count({target, type}) > 0; });
    seen.erase(seen.find({target, type}));
  }

  // Accepts on the loop thread, as the server does, and watches the new socket for the event.
  void acceptOn(IListenSocket &listener, EventTypes event)
  {
    events.addHandler(EventTypes::ListenSocketConnecting, listener.getEventTarget(),
                      [this, &listener, event](const Event &) {
                        auto socket = listener.accept();
                        std::lock_guard lock(mutex);
                        if (socket != nullptr) {
                          if (event != EventTypes::Unknown) {
                            watch(socket->getEventTarget(), event);
                          }
                          accepted = std::move(socket);
                          changed.notify_all();
                        }
                      });
  }

  // Returns once the loop has handled every event posted before the call.
  void sync()
  {
    int marker = 0;
    watch(&marker, EventTypes::StreamInputReady);
    events.addEvent(Event(EventTypes::StreamInputReady, &marker));
    waitFor(&marker, EventTypes::StreamInputReady);
    events.removeHandlers(&marker);
  }

  std::unique_ptr<IDataSocket> takeAccepted()
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return accepted != nullptr; });
    return std::move(accepted);
  }
};

NetworkAddress loopback(int port)
{
  NetworkAddress address("127.0.0.1", port);
  address.resolve();
  return address;
}

int portOf(ArchSocket socket)
{
  sockaddr_in addr{};
  socklen_t len = sizeof(addr);
  getsockname(socket->m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
  return ntohs(addr.sin_port);
}

class PortedSecureListenSocket : public SecureListenSocket
{
public:
  using SecureListenSocket::SecureListenSocket;
  int port() const { return portOf(getSocket()); }
};

class PortedListenSocket : public TCPListenSocket
{
public:
  using TCPListenSocket::TCPListenSocket;
  int port() const { return portOf(getSocket()); }
};

Runtime *g_runtime = nullptr;
// A second runtime, for the far end of a connection whose two ends stand for two cores.
Runtime *g_peerRuntime = nullptr;

// Connects the client (on clientRt) to the listener (on serverRt) and waits until both ends have
// finished their handshake and trust checks; returns the accepted end.
std::unique_ptr<IDataSocket> handshake(Runtime &clientRt, Runtime &serverRt, SecureSocket &client, int port)
{
  client.initSsl(false);
  clientRt.watch(client.getEventTarget(), EventTypes::SocketSecureConnected);
  client.connect(loopback(port));
  std::unique_ptr<IDataSocket> server = serverRt.takeAccepted();
  clientRt.waitFor(client.getEventTarget(), EventTypes::SocketSecureConnected);
  serverRt.waitFor(server->getEventTarget(), EventTypes::ClientAccepted);
  return server;
}

void BM_TlsHandshake(benchmark::State &state)
{
  Runtime &rt = *g_runtime;
  PortedSecureListenSocket listener(&rt.events, &rt.multiplexer, IArchNetwork::AddressFamily::INet,
                                    SecurityLevel::PeerAuth, settingsTlsPaths());
  listener.bind(loopback(0));
  rt.acceptOn(listener, EventTypes::ClientAccepted);
  for (auto _ : state) {
    SecureSocket client(&rt.events, &rt.multiplexer, IArchNetwork::AddressFamily::INet,
                        SecurityLevel::PeerAuth, settingsTlsPaths());
    std::unique_ptr<IDataSocket> server = handshake(rt, rt, client, listener.port());
    rt.events.removeHandlers(client.getEventTarget());
    rt.events.removeHandlers(server->getEventTarget());
  }
  rt.events.removeHandlers(listener.getEventTarget());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TlsHandshake)->Unit(benchmark::kMillisecond)->UseRealTime();

// A connected pair through the core's sockets: TLS with both ends' certificates checked, or plain
// TCP. The client end runs on the client runtime, the server end on the server runtime: the same
// one, or two as two cores on one machine would have (each with its own multiplexer thread and
// event loop). Its events stop with it.
class Connection
{
public:
  Connection(bool tls, Runtime &clientRt, Runtime &serverRt) : m_clientRt(clientRt), m_serverRt(serverRt)
  {
    if (tls) {
      auto listener = std::make_unique<PortedSecureListenSocket>(&serverRt.events, &serverRt.multiplexer,
                                                                 IArchNetwork::AddressFamily::INet,
                                                                 SecurityLevel::PeerAuth, settingsTlsPaths());
      listener->bind(loopback(0));
      serverRt.acceptOn(*listener, EventTypes::ClientAccepted);
      auto client = std::make_unique<SecureSocket>(&clientRt.events, &clientRt.multiplexer,
                                                   IArchNetwork::AddressFamily::INet, SecurityLevel::PeerAuth,
                                                   settingsTlsPaths());
      m_server = handshake(clientRt, serverRt, *client, listener->port());
      m_client = std::move(client);
      m_listener = std::move(listener);
      return;
    }
    auto listener = std::make_unique<PortedListenSocket>(&serverRt.events, &serverRt.multiplexer,
                                                         IArchNetwork::AddressFamily::INet);
    listener->bind(loopback(0));
    serverRt.acceptOn(*listener, EventTypes::Unknown);
    m_client = std::make_unique<TCPSocket>(&clientRt.events, &clientRt.multiplexer,
                                           IArchNetwork::AddressFamily::INet);
    clientRt.watch(m_client->getEventTarget(), EventTypes::SocketConnected);
    m_client->connect(loopback(listener->port()));
    m_server = serverRt.takeAccepted();
    clientRt.waitFor(m_client->getEventTarget(), EventTypes::SocketConnected);
    m_listener = std::move(listener);
  }
  ~Connection()
  {
    m_clientRt.events.removeHandlers(m_client->getEventTarget());
    m_serverRt.events.removeHandlers(m_server->getEventTarget());
    m_serverRt.events.removeHandlers(m_listener->getEventTarget());
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  IDataSocket &client() { return *m_client; }
  IDataSocket &server() { return *m_server; }
  Runtime &serverRuntime() { return m_serverRt; }

private:
  Runtime &m_clientRt;
  Runtime &m_serverRt;
  std::unique_ptr<IListenSocket> m_listener;
  std::unique_ptr<IDataSocket> m_client;
  std::unique_ptr<IDataSocket> m_server;
};

// The bytes that the server end's input handler has taken.
struct Received
{
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t count = 0;
  std::vector<char> sink = std::vector<char>(1024 * 1024);

  void waitUntil(uint64_t atLeast)
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return count >= atLeast; });
  }
};

// Sends state.range(0) bytes per iteration from the client, written on this thread, to the server,
// whose input handler takes them on its runtime's loop as they come, as the receiving core's thread
// does (the raw benchmark reads on a thread of its own too); at most 8 MiB are in flight.
void bulk(benchmark::State &state, Connection &connection)
{
  IDataSocket &client = connection.client();
  IDataSocket &server = connection.server();
  IEventQueue &events = connection.serverRuntime().events;
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  constexpr uint32_t kPiece = 64 * 1024;
  constexpr uint64_t kInFlight = 8 * 1024 * 1024;
  const std::vector<char> data(kPiece, 'x');
  auto received = std::make_shared<Received>();
  events.addHandler(
      EventTypes::StreamInputReady, server.getEventTarget(), [received, &server](const Event &) {
        // Input is announced when it arrives in an empty buffer: take all of it.
        for (uint32_t n = 0;
             (n = server.read(received->sink.data(), static_cast<uint32_t>(received->sink.size()))) > 0;) {
          {
            std::lock_guard lock(received->mutex);
            received->count += n;
          }
          received->changed.notify_all();
        }
      });
  uint64_t sent = 0;
  for (auto _ : state) {
    for (uint32_t written = 0; written < size;) {
      if (sent + kPiece > kInFlight) {
        received->waitUntil(sent + kPiece - kInFlight);
      }
      const uint32_t n = std::min(kPiece, size - written);
      client.write(data.data(), n);
      written += n;
      sent += n;
    }
    received->waitUntil(sent);
  }
  events.removeHandler(EventTypes::StreamInputReady, server.getEventTarget());
  // The loop handles its events in order: once this marker is through, no call of the handler is
  // running or due.
  connection.serverRuntime().sync();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// The two ends of a bulk transfer run on two runtimes, as in real use, where they are two cores:
// on one, a single thread would both encrypt and decrypt the stream.
void BM_BulkTls(benchmark::State &state)
{
  Connection connection(true, *g_runtime, *g_peerRuntime);
  bulk(state, connection);
}
BENCHMARK(BM_BulkTls)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BulkPlainTcp(benchmark::State &state)
{
  Connection connection(false, *g_runtime, *g_peerRuntime);
  bulk(state, connection);
}
BENCHMARK(BM_BulkPlainTcp)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BulkRaw(benchmark::State &state)
{
  rawThroughput(state, static_cast<size_t>(state.range(0)));
}
BENCHMARK(BM_BulkRaw)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 16-byte message to the server end, whose input handler on the core thread echoes it, and back:
// the round trip through the multiplexer and the event queue.
void roundTrip(benchmark::State &state, IDataSocket &client, IDataSocket &server)
{
  Runtime &rt = *g_runtime;
  rt.events.addHandler(EventTypes::StreamInputReady, server.getEventTarget(), [&server](const Event &) {
    char data[4096];
    for (uint32_t n = 0; (n = server.read(data, sizeof(data))) > 0;) {
      server.write(data, n);
    }
  });
  rt.watch(client.getEventTarget(), EventTypes::StreamInputReady);
  constexpr uint32_t kSize = 16;
  char message[kSize] = "round trip";
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    client.write(message, kSize);
    rt.waitFor(client.getEventTarget(), EventTypes::StreamInputReady);
    // Input is announced when it arrives in an empty buffer: the rest of the reply follows it.
    for (uint32_t got = 0; got < kSize; got += client.read(message + got, kSize - got)) {
      std::this_thread::yield();
    }
    samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  reportLatency(state, samples);
}

void BM_RoundTripTls(benchmark::State &state)
{
  Connection connection(true, *g_runtime, *g_runtime);
  roundTrip(state, connection.client(), connection.server());
}
BENCHMARK(BM_RoundTripTls)->UseRealTime();

void BM_RoundTripPlainTcp(benchmark::State &state)
{
  Connection connection(false, *g_runtime, *g_runtime);
  roundTrip(state, connection.client(), connection.server());
}
BENCHMARK(BM_RoundTripPlainTcp)->UseRealTime();

void BM_RoundTripRaw(benchmark::State &state)
{
  rawRoundTrip(state, 16);
}
BENCHMARK(BM_RoundTripRaw)->UseRealTime();

// Settings in a temporary folder with a fresh certificate that both ends trust.
void prepareTlsFiles(TemporarySettings &settings)
{
  settings.setUp("bench_tls");
  const QString pem = settings.path(QStringLiteral("tolvane.pem"));
  brimlock::generatePemSelfSignedCert(pem, 2048);
  Settings::setValue(Settings::Security::Certificate, pem);

  FingerprintDatabase db;
  db.addTrusted(brimlock::pemFileFingerprint(pem, QCryptographicHash::Sha256));
  db.write(Settings::tlsTrustedServersDb());
  db.write(Settings::tlsTrustedClientsDb());
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  Arch arch;
  Log log(true);
  log.setFilter(LogLevel::Level::Warning);
  TemporarySettings settings;
  prepareTlsFiles(settings);
  {
    Runtime runtime;
    Runtime peerRuntime;
    g_runtime = &runtime;
    g_peerRuntime = &peerRuntime;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_runtime = nullptr;
    g_peerRuntime = nullptr;
  }
  return 0;
}
