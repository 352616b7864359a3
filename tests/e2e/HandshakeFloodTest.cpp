// A server core whose handshake slots are held by idle connections from many addresses of the
// loopback range, each made again as soon as the server closes it, while a real client core from
// 127.0.0.1, an address that sorts before every one of them, connects again and again: the client
// is served every time, in plain text and over TLS. The server closes the connection that has
// stalled the longest to make room, never one chosen by its address.
#include "net/FingerprintDatabase.h"
#include "net/SecureUtils.h"
#include "server/ClientListener.h"
#include "support/CoreProcess.h"
#include "support/LoopbackPort.h"
#include "support/QtApplication.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace {

// The server's side of the loopback connection from the address, as the system lists its TCP
// sockets: whether it is established, and whether the port's listen queue is empty (so that the
// server has taken it).
struct ServerSide
{
  bool exists = false;
  bool listenQueueEmpty = false;
};

ServerSide serverSide(int port, const sockaddr_in &from)
{
  char listener[32];
  std::snprintf(listener, sizeof(listener), "0100007F:%04X", port);
  char remote[32];
  std::snprintf(remote, sizeof(remote), "%08X:%04X", from.sin_addr.s_addr, ntohs(from.sin_port));
  ServerSide side;
  std::FILE *table = std::fopen("/proc/net/tcp", "r");
  if (table == nullptr) {
    return side;
  }
  char line[512];
  while (std::fgets(line, sizeof(line), table) != nullptr) {
    char local[64] = {};
    char peer[64] = {};
    unsigned state = 0;
    unsigned long sendQueue = 0;
    unsigned long receiveQueue = 0;
    if (std::sscanf(line, "%*d: %63s %63s %x %lx:%lx", local, peer, &state, &sendQueue, &receiveQueue) != 5 ||
        std::strcmp(local, listener) != 0) {
      continue;
    }
    if (state == 0x0A) {
      // A listening socket's receive queue is the number of connections it has not taken yet.
      side.listenQueueEmpty = receiveQueue == 0;
    } else if (state == 0x01 && std::strcmp(peer, remote) == 0) {
      side.exists = true;
    }
  }
  std::fclose(table);
  return side;
}

// One idle connection from each of the addresses 127.0.3.1, 127.0.3.2, ..., 127.0.4.1, ...: it reads and
// drops whatever the server sends, never sends anything itself, and is made again as soon as the server
// closes it (or it fails), one at a time: each once the server has taken the one made before.
// Thus the connections come as fast as the server takes them, and the listen queue, which is
// short, keeps room for the client's; that a flood of connections faster than the server can take
// them at all keeps a client's connect out of that queue is another matter.
class IdleFlood
{
public:
  IdleFlood(int port, int addresses) : m_port(port)
  {
    for (int i = 0; i < addresses; ++i) {
      m_sources.push_back("127.0." + std::to_string(3 + i / 250) + "." + std::to_string(1 + i % 250));
    }
  }
  IdleFlood(const IdleFlood &) = delete;
  IdleFlood &operator=(const IdleFlood &) = delete;
  ~IdleFlood()
  {
    m_stop = true;
    if (m_thread.joinable()) {
      m_thread.join();
    }
    for (const int socket : m_sockets) {
      if (socket >= 0) {
        ::close(socket);
      }
    }
  }

  // Makes the connections one after the other, each once the server has taken the one before (its
  // listen queue is short), then keeps them; false when the server did not take one in time.
  bool start()
  {
    for (const std::string &source : m_sources) {
      m_sockets.push_back(open(source));
      if (!waitUntilTaken(m_sockets.back())) {
        return false;
      }
    }
    m_thread = std::thread([this] { run(); });
    return true;
  }

  // How many connections the server has closed so far.
  std::uint64_t renewals() const { return m_renewals; }

private:
  int open(const std::string &source) const
  {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    ::bind(socket, reinterpret_cast<sockaddr *>(&from), sizeof(from));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(m_port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Non-blocking: completes in the background, and a failure shows as the end of the connection.
    ::connect(socket, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    return socket;
  }

  bool waitUntilTaken(int socket) const
  {
    pollfd connected{socket, POLLOUT, 0};
    if (::poll(&connected, 1, 10000) <= 0) {
      return false;
    }
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    ::getsockname(socket, reinterpret_cast<sockaddr *>(&local), &length);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
      const ServerSide side = serverSide(m_port, local);
      if (side.exists && side.listenQueueEmpty) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  void run()
  {
    std::deque<std::size_t> closed;
    int renewing = -1;
    sockaddr_in renewingFrom{};
    std::vector<pollfd> polls(m_sockets.size());
    char buffer[4096];
    while (!m_stop) {
      if (renewing >= 0) {
        const ServerSide side = serverSide(m_port, renewingFrom);
        if (side.exists && side.listenQueueEmpty) {
          renewing = -1;
        }
      }
      if (renewing < 0 && !closed.empty()) {
        renewing = m_sockets[closed.front()] = open(m_sources[closed.front()]);
        closed.pop_front();
        socklen_t length = sizeof(renewingFrom);
        ::getsockname(renewing, reinterpret_cast<sockaddr *>(&renewingFrom), &length);
      }
      for (std::size_t i = 0; i < m_sockets.size(); ++i) {
        // A closed one (negative) is left out of the poll until it is made again.
        polls[i] = {m_sockets[i], POLLIN, 0};
      }
      if (::poll(polls.data(), polls.size(), renewing >= 0 ? 1 : 10) <= 0) {
        continue;
      }
      for (std::size_t i = 0; i < m_sockets.size(); ++i) {
        if (polls[i].revents == 0) {
          continue;
        }
        const ssize_t n = ::recv(m_sockets[i], buffer, sizeof(buffer), 0);
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
          continue;
        }
        if (m_sockets[i] == renewing) {
          renewing = -1;
        }
        ::close(m_sockets[i]);
        m_sockets[i] = -1;
        closed.push_back(i);
        ++m_renewals;
      }
    }
  }

  int m_port;
  std::vector<std::string> m_sources;
  std::vector<int> m_sockets;
  std::atomic<bool> m_stop{false};
  std::atomic<std::uint64_t> m_renewals{0};
  std::thread m_thread;
};

class HandshakeFloodTest : public ::testing::TestWithParam<bool>
{
protected:
  void SetUp() override
  {
    ensureQtApplication("tolvane_e2e_tests");
    m_port = freeLoopbackPort();
    ASSERT_NE(m_port, 0);
    if (tls()) {
      for (CoreProcess *side : {&m_server, &m_client}) {
        ASSERT_TRUE(QDir().mkpath(side->path("tls")));
        brimlock::generatePemSelfSignedCert(side->path("tls/own.pem"), 2048);
      }
      trust(m_server, "trusted-clients", m_client);
      trust(m_client, "trusted-servers", m_server);
    }
    const QByteArray port = QByteArray::number(m_port);
    ASSERT_TRUE(
        m_server.write("server.conf", "section: links\ns:\n  right = laptop\nlaptop:\n  left = s\nend\n"));
    // The server logs only errors: every eviction would be a line, thousands of them.
    ASSERT_TRUE(m_server.write(
        "settings.conf",
        "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + port + "\n" + security(m_server) +
            "[server]\nexternalConfig=true\nexternalConfigFile=" + m_server.path("server.conf").toUtf8() +
            "\n[computer_s]\nname=s\n[computer_laptop]\nname=laptop\n"
            "[log]\nlevel=ERROR\n"));
    ASSERT_TRUE(m_client.write("settings.conf", "[core]\ncomputerName=laptop\n" + security(m_client) +
                                                    "[client]\nremoteHost=127.0.0.1:" + port +
                                                    "\n[log]\nlevel=DEBUG\n"));
  }

  bool tls() const { return GetParam(); }

  QByteArray security(const CoreProcess &side) const
  {
    if (!tls()) {
      return "[security]\ntlsEnabled=false\n";
    }
    return "[security]\ntlsEnabled=true\ncheckPeerFingerprints=true\ncertificate=" +
           side.path("tls/own.pem").toUtf8() + "\n";
  }

  // The side trusts the other's certificate, in its trust file ("trusted-servers" or
  // "trusted-clients").
  static void trust(const CoreProcess &side, const QString &file, const CoreProcess &other)
  {
    FingerprintDatabase db;
    db.addTrusted(brimlock::pemFileFingerprint(other.path("tls/own.pem"), QCryptographicHash::Sha256));
    ASSERT_TRUE(db.write(side.path("tls/" + file)));
  }

  // Starts the client and follows its reports until it is connected or gives up on its first
  // attempt (a retry announced); true when connected.
  bool servedAtTheFirstAttempt()
  {
    if (!m_client.start("client")) {
      return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
      const QString report = m_client.nextReport(1000);
      if (report == "connectionState=Connected") {
        return true;
      }
      if (report.startsWith("retryIn=") || report.startsWith("connectionRefused=")) {
        return false;
      }
    }
    return false;
  }

  int m_port = 0;
  CoreProcess m_server{QStringLiteral(TOLVANE_CORE_PATH)};
  CoreProcess m_client{QStringLiteral(TOLVANE_CORE_PATH)};
};

// As many addresses as there are handshake slots fill them exactly, so each arrival of the client
// closes one of them, and its renewal another, as long as they have stalled.
TEST_P(HandshakeFloodTest, AClientIsServedEveryTimeWhileIdleConnectionsFromManyAddressesAreRenewed)
{
  ASSERT_TRUE(m_server.start("server")) << m_server.output();
  ASSERT_TRUE(m_server.waitForReport("connectionState=Listening")) << m_server.output();
  const int addresses = static_cast<int>(ClientListener::kMaxPendingHandshakes);
  QElapsedTimer elapsed;
  elapsed.start();
  IdleFlood flood(m_port, addresses);
  ASSERT_TRUE(flood.start()) << "the server took every idle connection\n" << m_server.output();
  for (int attempt = 0; attempt < 10; ++attempt) {
    EXPECT_TRUE(servedAtTheFirstAttempt()) << "attempt " << attempt << "\n"
                                           << m_client.output() << m_server.output();
    EXPECT_TRUE(m_client.stop()) << m_client.output();
  }
  const std::uint64_t renewals = flood.renewals();
  std::printf("%s, %d addresses: %llu idle connections closed by the server in %.1f s\n",
              tls() ? "TLS" : "plain", addresses, static_cast<unsigned long long>(renewals),
              static_cast<double>(elapsed.elapsed()) / 1000.0);
  // The flood did hold the slots: the client's arrivals had to close idle connections.
  EXPECT_GE(renewals, 10u);
  EXPECT_TRUE(m_server.stop()) << m_server.output();
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, HandshakeFloodTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "Tls" : "Plain";
                         });

} // namespace
