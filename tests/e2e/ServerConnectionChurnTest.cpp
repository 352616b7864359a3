// A core program in server mode under a long run of connections, one after the other: peers of a
// protocol version it does not speak, peers that close at once, peers with a name it does not
// know, peers that answer the hello with garbage, peers that fail the TLS handshake, and between
// each two of them a well-behaved client. Every connection that gets through TLS receives its
// hello, and the well-behaved client is adopted every time: nothing a connection left behind
// reaches the next one, whatever address its objects are given.
#include "net/SecureUtils.h"
#include "support/CoreFolders.h"
#include "support/LoopbackPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

std::string u16(std::uint32_t v)
{
  return std::string{static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

std::string u32(std::uint32_t v)
{
  return u16(v >> 16) + u16(v & 0xffff);
}

std::string packet(const std::string &body)
{
  return u32(static_cast<std::uint32_t>(body.size())) + body;
}

std::string helloReply(int major, int minor, const std::string &name)
{
  return "Quillet" + u16(static_cast<std::uint32_t>(major)) + u16(static_cast<std::uint32_t>(minor)) +
         u32(static_cast<std::uint32_t>(name.size())) + name;
}

const std::string kHello = "Quillet" + u16(1) + u16(8);
const std::string kScreenInfo =
    "DINF" + u16(0) + u16(0) + u16(1920) + u16(1080) + u16(0) + u16(960) + u16(540);

// One connection to the server: blocking, with every wait bounded, in plain text or over TLS
// (accepting any server certificate, as a first connection before pinning does).
class Peer
{
public:
  Peer(int port, SSL_CTX *tls) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval limit{30, 0};
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    if (m_connected && tls != nullptr) {
      m_ssl = SSL_new(tls);
      SSL_set_fd(m_ssl, m_fd);
    }
  }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;
  ~Peer()
  {
    if (m_ssl != nullptr) {
      SSL_free(m_ssl);
    }
    ::close(m_fd);
  }

  bool connected() const { return m_connected; }
  bool handshake()
  {
    const bool done = SSL_connect(m_ssl) == 1;
    ERR_clear_error();
    return done;
  }

  void send(const std::string &bytes)
  {
    if (m_ssl != nullptr) {
      SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()));
      ERR_clear_error();
    } else {
      ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
  }

  // The next packet's body; none at the end of the connection or after 30 s.
  std::optional<std::string> packet()
  {
    std::string length;
    if (!read(length, 4)) {
      return std::nullopt;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(length.data());
    std::string body;
    if (!read(body, (std::size_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3])) {
      return std::nullopt;
    }
    return body;
  }

  // The next packet that starts with the code, skipping others (keep-alives, acknowledgements).
  bool awaitMessage(const std::string &code)
  {
    for (std::optional<std::string> body; (body = packet());) {
      if (body->compare(0, code.size(), code) == 0) {
        return true;
      }
    }
    return false;
  }

  // True when the server closes the connection, after whatever it still had to say.
  bool closedByServer()
  {
    char byte;
    for (;;) {
      const int n =
          m_ssl != nullptr ? SSL_read(m_ssl, &byte, 1) : static_cast<int>(::recv(m_fd, &byte, 1, 0));
      if (n <= 0) {
        const bool timedOut = m_ssl == nullptr ? errno == EAGAIN || errno == EWOULDBLOCK
                                               : SSL_get_error(m_ssl, n) == SSL_ERROR_WANT_READ;
        ERR_clear_error();
        return !timedOut;
      }
    }
  }

private:
  bool read(std::string &out, std::size_t n)
  {
    out.resize(n);
    for (std::size_t got = 0; got < n;) {
      const int r = m_ssl != nullptr ? SSL_read(m_ssl, out.data() + got, static_cast<int>(n - got))
                                     : static_cast<int>(::recv(m_fd, out.data() + got, n - got, 0));
      if (r <= 0) {
        ERR_clear_error();
        return false;
      }
      got += static_cast<std::size_t>(r);
    }
    return true;
  }

  int m_fd;
  SSL *m_ssl = nullptr;
  bool m_connected = false;
};

// The ways a connection goes wrong, in turn between the well-behaved clients.
enum class Misstep {
  NewerVersion,
  OlderVersion,
  CloseAtOnce,
  CloseBeforeAnswering,
  UnknownName,
  GarbageAnswer,
  PlainTextInsteadOfTls,
};
constexpr int kMisstepCount = 7;

class ServerConnectionChurnTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(QDir().mkpath(path("tls")));
    brimlock::generatePemSelfSignedCert(path("tls/own.pem"), 2048);
    m_port = freeLoopbackPort();
    ASSERT_NE(m_port, 0);
    write("server.conf", "section: links\ns:\n  right = good\ngood:\n  left = s\nend\n");
    write("settings.conf",
          "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + QByteArray::number(m_port) +
              "\n[security]\ntlsEnabled=true\ncheckPeerFingerprints=false\ncertificate=" +
              path("tls/own.pem").toUtf8() +
              "\n[server]\nexternalConfig=true\nexternalConfigFile=" + path("server.conf").toUtf8() +
              "\n[computer_s]\nname=s\n[computer_good]\nname=good\n[log]\nlevel=INFO\n");
    m_tls = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(m_tls, SSL_VERIFY_NONE, nullptr);
  }

  void TearDown() override
  {
    SSL_CTX_free(m_tls);
    if (m_core.state() != QProcess::NotRunning) {
      m_core.terminate();
      if (!m_core.waitForFinished(10000)) {
        m_core.kill();
        m_core.waitForFinished(10000);
      }
    }
  }

  QString path(const QString &name) const { return m_folders.path(name); }

  void write(const QString &name, const QByteArray &text)
  {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  // What the core printed: its log goes to a file, so that a long run never waits on a full pipe.
  std::string output()
  {
    QFile log(path("core.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
  }

  // Starts the core and waits until its listener takes connections.
  bool start()
  {
    m_core.setProcessEnvironment(m_folders.environment());
    m_core.setProcessChannelMode(QProcess::MergedChannels);
    m_core.setStandardOutputFile(path("core.log"));
    m_core.start(QStringLiteral(TOLVANE_CORE_PATH),
                 {"server", "--new-instance", "-s", path("settings.conf")});
    if (!m_core.waitForStarted(30000)) {
      return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && m_core.state() == QProcess::Running) {
      Peer probe(m_port, nullptr);
      if (probe.connected()) {
        return true;
      }
      m_core.waitForFinished(50);
    }
    return false;
  }

  // A connection through TLS that has received its hello; what went wrong otherwise.
  std::string greeted(Peer &peer)
  {
    if (!peer.connected() || !peer.handshake()) {
      return "no TLS connection";
    }
    const std::optional<std::string> hello = peer.packet();
    return hello == kHello ? "" : "no hello";
  }

  // One well-behaved client of protocol 1.8: greeted, asked for its screen and adopted (the
  // server resets its options), then it leaves.
  std::string wellBehaved()
  {
    Peer peer(m_port, m_tls);
    if (const std::string failed = greeted(peer); !failed.empty()) {
      return failed;
    }
    peer.send(packet(helloReply(1, 8, "good")));
    if (!peer.awaitMessage("QINF")) {
      return "not asked for its screen";
    }
    peer.send(packet(kScreenInfo));
    return peer.awaitMessage("CROP") ? "" : "not adopted";
  }

  std::string misstep(Misstep kind)
  {
    const bool tls = kind != Misstep::PlainTextInsteadOfTls;
    Peer peer(m_port, tls ? m_tls : nullptr);
    if (kind == Misstep::CloseAtOnce) {
      return peer.connected() ? "" : "not connected";
    }
    if (kind == Misstep::PlainTextInsteadOfTls) {
      peer.send(packet(helloReply(1, 8, "good")));
      return peer.closedByServer() ? "" : "plain text kept open";
    }
    if (const std::string failed = greeted(peer); !failed.empty()) {
      return failed;
    }
    switch (kind) {
    case Misstep::NewerVersion:
    case Misstep::OlderVersion:
      peer.send(packet(kind == Misstep::NewerVersion ? helloReply(2, 0, "good") : helloReply(0, 5, "good")));
      return peer.packet() == "EICV" + u16(1) + u16(8) && peer.closedByServer()
                 ? ""
                 : "not refused as incompatible";
    case Misstep::UnknownName:
      peer.send(packet(helloReply(1, 8, "stranger")));
      if (!peer.awaitMessage("QINF")) {
        return "stranger not asked for its screen";
      }
      peer.send(packet(kScreenInfo));
      // Told it is unknown, it leaves, as a client does.
      return peer.awaitMessage("EUNK") ? "" : "stranger not refused";
    case Misstep::GarbageAnswer:
      peer.send(packet("\x01\x02garbage\xff"));
      return peer.packet() == "EBAD" && peer.closedByServer() ? "" : "garbage not refused";
    case Misstep::CloseBeforeAnswering:
    case Misstep::CloseAtOnce:
    case Misstep::PlainTextInsteadOfTls:
      break;
    }
    return "";
  }

  CoreFolders m_folders;
  int m_port = 0;
  QProcess m_core;
  SSL_CTX *m_tls = nullptr;
};

TEST_F(ServerConnectionChurnTest, EveryFreshConnectionIsGreetedAndTheGoodClientAdoptedEachTime)
{
  ASSERT_TRUE(start()) << output();
  constexpr int kConnections = 1000;
  for (int i = 0; i < kConnections; i += 2) {
    const auto kind = static_cast<Misstep>((i / 2) % kMisstepCount);
    ASSERT_EQ(misstep(kind), "") << "connection " << i << ", misstep " << static_cast<int>(kind) << "\n"
                                 << output();
    ASSERT_EQ(wellBehaved(), "") << "connection " << i + 1 << "\n" << output();
  }
  EXPECT_EQ(m_core.state(), QProcess::Running) << output();
}

} // namespace
