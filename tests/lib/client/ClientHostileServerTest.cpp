// The client connection against servers that are broken or hostile: floods
// of bytes the client cannot frame or cannot handle as fast as they come, a
// clipboard far over the client's own limit, text meant to forge log lines,
// and TLS servers the client cannot agree with. Memory is measured as the
// bytes the process has allocated and not freed, sampled while the queue runs.

#include "ClientWirePeerFixture.h"

#include "net/SecureUtils.h"
#include "support/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live heap bytes (GCC ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Bytes allocated and not yet freed, across the process's threads.
std::uint64_t liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The highest growth of the live heap over its value at construction.
class HeapPeak : public PumpWatcher
{
public:
  HeapPeak() : m_base(liveHeapBytes()) {}
  void sample() override { m_peak = std::max(m_peak, liveHeapBytes()); }
  std::uint64_t growth() const { return m_peak > m_base ? m_peak - m_base : 0; }

private:
  std::uint64_t m_base;
  std::uint64_t m_peak = 0;
};

std::string bigEndian(std::uint32_t value, int bytes)
{
  std::string out;
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out += static_cast<char>(value >> shift);
  }
  return out;
}

std::string packet(const std::string &body)
{
  return bigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

constexpr std::uint32_t kHeartbeat = 0x48415254; // "HART"

// A scripted server on loopback with a thread of its own: it greets one
// client as a 1.8 server, ends the hand-shake with the options given, then
// sends the head bytes followed by copies of one unit until the total has
// gone or the client ends the link. What the client sends is read and
// dropped. The link stays open until the server is destroyed.
class FloodServer
{
public:
  FloodServer() : m_listener(listenOnLoopback(m_port)) {}
  ~FloodServer()
  {
    m_stop = true;
    if (m_thread.joinable()) {
      m_thread.join();
    }
    ::close(m_listener);
  }
  FloodServer(const FloodServer &) = delete;
  FloodServer &operator=(const FloodServer &) = delete;

  int port() const { return m_port; }

  void serve(const std::vector<std::uint32_t> &options, const std::string &head, const std::string &unit,
             std::uint64_t total)
  {
    std::string handshake =
        packet(std::string("Quillet") + bigEndian(1, 2) + bigEndian(8, 2)) + packet("CROP");
    std::string setOptions = "DSOP" + bigEndian(static_cast<std::uint32_t>(options.size()), 4);
    for (std::uint32_t value : options) {
      setOptions += bigEndian(value, 4);
    }
    handshake += packet(setOptions);
    // Whole units in a block of about 1 MiB, made before the test measures.
    m_block.clear();
    while (m_block.size() < kMiB) {
      m_block += unit;
    }
    m_thread = std::thread([this, handshake, head, total] { run(handshake + head, total); });
  }

  std::uint64_t written() const { return m_written; }
  // Bytes the client sent after the server's greeting was written.
  std::uint64_t received() const { return m_received; }
  // Everything was sent, or the client ended the link.
  bool done() const { return m_done; }
  bool linkEnded() const { return m_linkEnded; }

private:
  void run(const std::string &first, std::uint64_t total)
  {
    int link = -1;
    while (!m_stop && link < 0) {
      pollfd waiting{m_listener, POLLIN, 0};
      if (::poll(&waiting, 1, 50) > 0) {
        link = ::accept(m_listener, nullptr, nullptr);
      }
    }
    // The hand-shake and the head first, then the flood in stretches of the block.
    std::string_view pending = first;
    bool flooding = false;
    char scratch[65536];
    while (!m_stop && link >= 0) {
      if (pending.empty() && m_written < total) {
        flooding = true;
        pending = std::string_view(m_block).substr(
            0, static_cast<std::size_t>(std::min<std::uint64_t>(m_block.size(), total - m_written)));
      }
      pollfd ready{link, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
      if (::poll(&ready, 1, 50) <= 0) {
        continue;
      }
      if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = ::recv(link, scratch, sizeof(scratch), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          endLink();
          break;
        }
        if (n > 0 && flooding) {
          m_received += static_cast<std::uint64_t>(n);
        }
      }
      if (pending.empty() || (ready.revents & POLLOUT) == 0) {
        continue;
      }
      const ssize_t n = ::send(link, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        endLink();
        break;
      }
      if (n > 0) {
        pending.remove_prefix(static_cast<std::size_t>(n));
        if (flooding) {
          m_written += static_cast<std::uint64_t>(n);
          m_done = m_written >= total;
        }
      }
    }
    if (link >= 0) {
      ::close(link);
    }
  }

  void endLink()
  {
    m_linkEnded = true;
    m_done = true;
  }

  int m_port = 0;
  int m_listener;
  std::string m_block;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_linkEnded{false};
  std::atomic<std::uint64_t> m_written{0};
  std::atomic<std::uint64_t> m_received{0};
};

} // namespace

class ClientHostileServerTest : public ClientWirePeerTest
{
protected:
  void TearDown() override
  {
    m_pumpWatcher = nullptr;
    ClientWirePeerTest::TearDown();
  }

  // Connects the client to a flooding server and runs the queue, measuring,
  // until the server is done.
  void flood(FloodServer &server, HeapPeak &heap)
  {
    m_client->setServerAddress(NetworkAddress("127.0.0.1", server.port()));
    m_pumpWatcher = &heap;
    m_client->connect(0);
    EXPECT_TRUE(pumpUntil([&] { return server.done(); }, 300.0));
  }
};

// A length prefix over the limit ends the connection at once; the client
// takes no more of what follows, so memory stays flat even with the server's
// keep-alive off.
TEST_F(ClientHostileServerTest, OversizedLengthPrefixEndsTheConnection)
{
  m_log.setFilter(LogLevel::Level::Info);
  FloodServer server;
  server.serve({kHeartbeat, 0}, "\xff\xff\xff\xff", std::string(4096, '\0'), 256 * kMiB);
  HeapPeak heap;
  flood(server, heap);

  EXPECT_TRUE(server.linkEnded());
  EXPECT_LT(server.written(), 256 * kMiB);
  EXPECT_LT(heap.growth(), 24 * kMiB);
  // The hand-shake may or may not have been read before the error ended it all.
  ASSERT_TRUE(pumpUntil([&] { return !m_clientEvents.empty() && m_clientEvents.back() != "connected"; }));
  EXPECT_EQ(m_clientEvents.back(), "failed: invalid packet from server");
  EXPECT_LE(m_clientEvents.size(), 2u);
  EXPECT_TRUE(logContains("packet of 4294967295 bytes exceeds maximum allowed size: 4194304"));
}

// Valid messages sent far faster than the client handles them: the client
// takes them as it goes, the rest waits in the network, and it stays
// connected.
TEST_F(ClientHostileServerTest, FloodOfValidMessagesKeepsMemoryBounded)
{
  m_log.setFilter(LogLevel::Level::Info);
  FloodServer server;
  server.serve({kHeartbeat, 0}, "", packet("DMMV" + bigEndian(100, 2) + bigEndian(200, 2)), 16 * kMiB);
  HeapPeak heap;
  flood(server, heap);

  EXPECT_FALSE(server.linkEnded());
  EXPECT_EQ(server.written(), 16 * kMiB);
  // Loopback delivers the flood far faster than the motions are handled: unbounded, most of it
  // would wait in memory.
  EXPECT_LT(heap.growth(), 10 * kMiB) << heap.growth();
  EXPECT_EQ(m_clientEvents, std::vector<std::string>{"connected"});
  EXPECT_TRUE(m_client->isConnected());
}

// A server that announces no clipboard limit gets the client's own: a
// 100 MiB clipboard is refused with a log line, its chunks are read and
// dropped without being kept, and the connection goes on.
TEST_F(ClientHostileServerTest, ClipboardOverTheClientsOwnLimitIsRefused)
{
  m_log.setFilter(LogLevel::Level::Info);
  const std::uint32_t size = 100 * kMiB;
  const std::uint32_t chunk = 512 * 1024;
  auto clipboardChunk = [](std::uint32_t mark, const std::string &payload) {
    return packet("DCLP" + bigEndian(0, 1) + bigEndian(0, 4) + bigEndian(mark, 1) +
                  bigEndian(static_cast<std::uint32_t>(payload.size()), 4) + payload);
  };
  const std::string data = clipboardChunk(2, std::string(chunk, 'c'));
  FloodServer server;
  server.serve({}, clipboardChunk(1, std::to_string(size)), data, std::uint64_t{size / chunk} * data.size());
  HeapPeak heap;
  flood(server, heap);
  // Every chunk is answered once handled.
  const std::uint64_t answers = std::uint64_t{size / chunk} * 8;
  EXPECT_TRUE(pumpUntil([&] { return server.received() >= answers; }, 300.0));

  EXPECT_FALSE(server.linkEnded());
  EXPECT_TRUE(logContains(QString("not receiving clipboard data, exceeds limit, size: %1, limit: %2")
                              .arg(size)
                              .arg(3072 * 1024)));
  EXPECT_LT(heap.growth(), 24 * kMiB);
  // One reading pass may take the whole flood while the socket keeps being fed, so every answer
  // can be out before the connected event that the hand-shake queued is dispatched.
  EXPECT_TRUE(pumpUntil([&] { return !m_clientEvents.empty(); }));
  EXPECT_EQ(m_clientEvents, std::vector<std::string>{"connected"});
}

// Text from the server reaches a log line escaped, on one line, and never
// carries the marker that makes the GUI post a notification.
TEST_F(ClientHostileServerTest, ServerTextIsEscapedInLogLines)
{
  const std::string forged = "\n[2000-01-01T00:00:00.000] WARNING: forged\x1b[2K\r";
  const std::string marker = "OSX Notification: Title|Body";
  struct Case
  {
    QString command;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"send 1 kMsgDSecureInputNotification hex:" + hex(marker + forged),
       "application \"OSX Notification\\x3a Title|Body\\x0a[2000-01-01T00:00:00.000] WARNING: "
       "forged\\x1b[2K\\x0d\" is blocking the keyboard"},
      {"send 1 kMsgDKeyDown 0x61 0 38 hex:" + hex(marker), "lang=\"OSX Notification\\x3a Title|Body\""},
      // Last: a size that is no number ends the connection.
      {"send 1 kMsgDClipboard 0 0 1 hex:" + hex("12" + forged),
       "clipboard invalid size header: 12\\x0a[2000-01-01T00:00:00.000] WARNING: forged\\x1b[2K\\x0d"},
  };
  connectAs(1);
  hello(1);
  finishHandshake(1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command.toStdString());
    m_server->command(c.command);
    ASSERT_TRUE(pumpUntil([&] { return logContains(c.expected); }));
    EXPECT_EQ(countLog(c.expected), 1);
  }
  ASSERT_TRUE(waitForClientEvent());
  EXPECT_EQ(m_clientEvents, std::vector<std::string>{"failed: invalid clipboard data from server"});

  std::lock_guard lock(m_logMutex);
  for (const QString &line : m_logLines) {
    EXPECT_FALSE(line.contains("OSX Notification: ")) << line.toStdString();
    EXPECT_FALSE(line.startsWith("[2000")) << line.toStdString();
    EXPECT_FALSE(line.contains('\n') || line.contains('\r') || line.contains('\x1b')) << line.toStdString();
  }
}

namespace {

// A TLS server on loopback that can only agree on TLS 1.1, or that goes away during the handshake:
// at once, or once it has read the client's first message, closing or resetting the connection.
class OldTlsServer
{
public:
  enum class Behaviour { OldVersionOnly, CloseAtOnce, CloseAfterHello, ResetAfterHello };

  OldTlsServer(const QString &certificate, Behaviour behaviour) : m_listener(listenOnLoopback(m_port))
  {
    m_context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_security_level(m_context, 0);
    SSL_CTX_set_min_proto_version(m_context, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(m_context, TLS1_1_VERSION);
    const QByteArray path = certificate.toUtf8();
    EXPECT_EQ(SSL_CTX_use_certificate_chain_file(m_context, path.constData()), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(m_context, path.constData(), SSL_FILETYPE_PEM), 1);
    m_thread = std::thread([this, behaviour] {
      pollfd waiting{m_listener, POLLIN, 0};
      if (::poll(&waiting, 1, 60000) <= 0) {
        return;
      }
      const int link = ::accept(m_listener, nullptr, nullptr);
      if (link < 0) {
        return;
      }
      if (behaviour == Behaviour::OldVersionOnly) {
        SSL *ssl = SSL_new(m_context);
        SSL_set_fd(ssl, link);
        SSL_accept(ssl);
        SSL_free(ssl);
      } else if (behaviour != Behaviour::CloseAtOnce) {
        pollfd hello{link, POLLIN, 0};
        char buffer[4096];
        if (::poll(&hello, 1, 60000) > 0) {
          ::recv(link, buffer, sizeof(buffer), 0);
        }
        if (behaviour == Behaviour::ResetAfterHello) {
          const linger reset{1, 0};
          ::setsockopt(link, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        }
      }
      ::close(link);
    });
  }
  ~OldTlsServer()
  {
    if (m_thread.joinable()) {
      m_thread.join();
    }
    SSL_CTX_free(m_context);
    ::close(m_listener);
  }
  OldTlsServer(const OldTlsServer &) = delete;
  OldTlsServer &operator=(const OldTlsServer &) = delete;

  int port() const { return m_port; }

private:
  int m_port = 0;
  int m_listener;
  SSL_CTX *m_context = nullptr;
  std::thread m_thread;
};

} // namespace

// A TLS handshake that fails ends the attempt as soon as the TLS library
// says why, with that reason, rather than at the connect time limit; a server
// that closes or resets the connection during the handshake is said to have
// done so (the library gives no reason of its own then).
TEST_F(ClientHostileServerTest, FailedTlsHandshakeEndsTheAttemptWithTheTlsError)
{
  const QString certificate = path("tls.pem");
  brimlock::generatePemSelfSignedCert(certificate, 2048);
  Settings::setValue(Settings::Security::TlsEnabled, true);
  Settings::setValue(Settings::Security::Certificate, certificate);
  using Behaviour = OldTlsServer::Behaviour;
  using brimlock::core::ConnectionFailure;
  struct Case
  {
    const char *server;
    Behaviour behaviour;
    std::string reason;
    brimlock::core::ConnectionFailure failure;
  };
  const std::string gone =
      "failed: TLS handshake failed: the peer closed or reset the connection during the secure handshake";
  const std::vector<Case> cases = {
      {"TLS 1.1 only", Behaviour::OldVersionOnly,
       "failed: TLS handshake failed: tlsv1 alert protocol version", ConnectionFailure::SecureFailed},
      // As a server that turns the connection away during its TLS accept.
      {"closes at once", Behaviour::CloseAtOnce, gone, ConnectionFailure::ClosedBeforeHandshake},
      {"closes after the client's hello", Behaviour::CloseAfterHello, gone,
       ConnectionFailure::ClosedBeforeHandshake},
      {"resets after the client's hello", Behaviour::ResetAfterHello, gone,
       ConnectionFailure::ClosedBeforeHandshake},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.server);
    OldTlsServer server(certificate, c.behaviour);
    Client client(&m_events, "laptop", NetworkAddress("127.0.0.1", server.port()),
                  std::make_unique<TCPSocketFactory>(&m_events, &m_multiplexer, settingsTlsPaths()),
                  m_computer.get());
    client.connect(0);
    ASSERT_TRUE(waitForClientEvent());
    ASSERT_EQ(m_clientEvents.size(), 1u);
    EXPECT_EQ(m_clientEvents[0].rfind(c.reason, 0), 0u) << m_clientEvents[0];
    ASSERT_EQ(m_failures.size(), 1u);
    EXPECT_EQ(m_failures[0], c.failure);
    EXPECT_FALSE(client.isConnecting());
    m_clientEvents.clear();
    m_failures.clear();
  }
}
