#include "support/HandshakeFlood.h"

#include "net/FingerprintDatabase.h"
#include "net/SecureUtils.h"
#include "support/WireClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <fstream>
#include <list>

namespace {

using Clock = std::chrono::steady_clock;

// A whole hello answer for 1.8, as a packet.
std::string helloAnswer()
{
  return WireClient::packet(wire::helloReply("Quillet", 1, 8, "attacker"));
}

// The first message a TLS client sends (its ClientHello record), made once without any socket.
std::string clientHello()
{
  SSL_CTX *context = SSL_CTX_new(TLS_client_method());
  SSL *ssl = SSL_new(context);
  BIO *in = BIO_new(BIO_s_mem());
  BIO *out = BIO_new(BIO_s_mem());
  SSL_set_bio(ssl, in, out);
  SSL_connect(ssl);
  char *data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  std::string hello(data, static_cast<std::size_t>(std::max(size, 0L)));
  SSL_free(ssl);
  SSL_CTX_free(context);
  return hello;
}

// A socket address of the family for the numeric host and the port.
sockaddr_storage socketAddress(int family, const std::string &host, int port, socklen_t &length)
{
  sockaddr_storage address{};
  if (family == AF_INET6) {
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET6, host.c_str(), &in6->sin6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto *in4 = reinterpret_cast<sockaddr_in *>(&address);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &in4->sin_addr);
    length = sizeof(sockaddr_in);
  }
  return address;
}

const char *loopbackHost(int family)
{
  return family == AF_INET6 ? "::1" : "127.0.0.1";
}

bool sendAll(int fd, const char *data, std::size_t size)
{
  return ::send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

} // namespace

const char *attackShapeName(AttackShape shape)
{
  switch (shape) {
  case AttackShape::Idle:
    return "idle";
  case AttackShape::TlsFinishedSilent:
    return "TLS finished, then silent";
  case AttackShape::TrickledHello:
    return "first message but its last bytes, then trickled";
  case AttackShape::HelloAnswerStalled:
    return "hello answer begun, then stalled";
  case AttackShape::WholeHelloSilent:
    return "whole first message, then silent";
  }
  return "?";
}

// One forwarded connection: side 0 is the one accepted, side 1 the one to the target. What is read
// from a side waits in the other side's queue until it is due there; an empty chunk is the end.
struct DelayingProxy::Link
{
  struct Chunk
  {
    Clock::time_point due;
    std::string bytes;
  };
  std::array<int, 2> fd{-1, -1};
  std::array<bool, 2> reading{true, true};
  std::array<std::deque<Chunk>, 2> toward;
  std::array<bool, 2> ended{false, false};
  bool broken = false;

  bool done() const { return broken || (ended[0] && ended[1]); }
};

DelayingProxy::DelayingProxy(int family, std::string target, int targetPort, std::string source,
                             std::chrono::milliseconds oneWay)
    : m_family(family), m_target(std::move(target)), m_targetPort(targetPort), m_source(std::move(source)),
      m_delay(oneWay)
{
  m_listen = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  socklen_t length = 0;
  sockaddr_storage address = socketAddress(family, loopbackHost(family), 0, length);
  if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      ::listen(m_listen, 16) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    return;
  }
  m_port = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
  m_thread = std::thread([this] { run(); });
}

DelayingProxy::~DelayingProxy()
{
  m_stop = true;
  if (m_thread.joinable()) {
    m_thread.join();
  }
  if (m_listen >= 0) {
    ::close(m_listen);
  }
}

void DelayingProxy::run()
{
  std::list<Link> links;
  char buffer[65536];
  while (!m_stop) {
    const Clock::time_point now = Clock::now();
    // Deliver what is due; a side whose queue still holds something due waits to be writable.
    Clock::time_point next = now + std::chrono::milliseconds(50);
    std::vector<pollfd> polls{{m_listen, POLLIN, 0}};
    std::vector<std::pair<Link *, int>> sides;
    for (Link &link : links) {
      for (int side = 0; side < 2 && !link.broken; ++side) {
        auto &queue = link.toward[side];
        while (!queue.empty() && queue.front().due <= now) {
          std::string &bytes = queue.front().bytes;
          if (bytes.empty()) {
            ::shutdown(link.fd[side], SHUT_WR);
            link.ended[side] = true;
            queue.pop_front();
            continue;
          }
          const ssize_t n = ::send(link.fd[side], bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
          }
          if (n < 0) {
            link.broken = true;
            break;
          }
          bytes.erase(0, static_cast<std::size_t>(n));
          if (bytes.empty()) {
            queue.pop_front();
          }
        }
        if (!queue.empty()) {
          next = std::min(next, queue.front().due);
        }
      }
    }
    links.remove_if([](const Link &link) {
      if (link.done()) {
        ::close(link.fd[0]);
        ::close(link.fd[1]);
        return true;
      }
      return false;
    });
    for (Link &link : links) {
      for (int side = 0; side < 2; ++side) {
        const bool blocked = !link.toward[side].empty() && link.toward[side].front().due <= now;
        const short events = static_cast<short>((link.reading[side] ? POLLIN : 0) | (blocked ? POLLOUT : 0));
        // A side with nothing to do is left out, or its hang-up would wake the poll at once.
        polls.push_back({events != 0 ? link.fd[side] : -1, events, 0});
        sides.emplace_back(&link, side);
      }
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    if (::poll(polls.data(), polls.size(), static_cast<int>(std::max<long long>(wait, 0) + 1)) <= 0) {
      continue;
    }
    const Clock::time_point arrived = Clock::now();
    for (std::size_t i = 1; i < polls.size(); ++i) {
      auto [link, side] = sides[i - 1];
      if ((polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || !link->reading[side]) {
        continue;
      }
      const ssize_t n = ::recv(link->fd[side], buffer, sizeof(buffer), MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        continue;
      }
      // The end of the stream (or a reset) goes the same way as the bytes, as late.
      link->toward[1 - side].push_back(
          {arrived + m_delay, n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string()});
      link->reading[side] = n > 0;
    }
    if ((polls[0].revents & POLLIN) != 0) {
      const int accepted = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (accepted < 0) {
        continue;
      }
      const int onward = ::socket(m_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
      socklen_t length = 0;
      sockaddr_storage from = socketAddress(m_family, m_source, 0, length);
      const bool bound = m_source.empty() ||
                         (onward >= 0 && ::bind(onward, reinterpret_cast<sockaddr *>(&from), length) == 0);
      sockaddr_storage target = socketAddress(m_family, m_target, m_targetPort, length);
      if (onward < 0 || !bound || ::connect(onward, reinterpret_cast<sockaddr *>(&target), length) != 0) {
        ::close(accepted);
        if (onward >= 0) {
          ::close(onward);
        }
        continue;
      }
      ::fcntl(onward, F_SETFL, ::fcntl(onward, F_GETFL) | O_NONBLOCK);
      Link &link = links.emplace_back();
      link.fd = {accepted, onward};
    }
  }
  for (const Link &link : links) {
    ::close(link.fd[0]);
    ::close(link.fd[1]);
  }
}

struct HandshakeFlood::Connection
{
  enum class Stage { Connecting, Tls, Holding };
  int fd = -1;
  SSL *ssl = nullptr;
  Stage stage = Stage::Connecting;
  // What is left to trickle, a byte at a time.
  std::string trickle;
  Clock::time_point nextByte;
  short events = POLLOUT;
};

HandshakeFlood::HandshakeFlood(AttackShape shape, bool tls, int family, std::string target, int port,
                               std::vector<std::string> sources, double perSecond)
    : m_shape(shape), m_tls(tls), m_family(family), m_target(std::move(target)), m_port(port),
      m_sources(std::move(sources)), m_perSecond(perSecond)
{
  m_thread = std::thread([this] { run(); });
}

HandshakeFlood::~HandshakeFlood()
{
  m_stop = true;
  m_thread.join();
}

void HandshakeFlood::run()
{
  constexpr std::size_t kMaxOpen = 4000;
  constexpr std::size_t kTrickled = 10;
  const std::string hello = m_tls ? clientHello() : helloAnswer();
  const std::string answer = helloAnswer();
  SSL_CTX *context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  std::list<Connection> connections;
  const auto interval =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_perSecond));
  Clock::time_point nextOpen = Clock::now();
  std::size_t nextSource = 0;

  // Whatever the connection does once it is through (TCP, and TLS where it shakes hands).
  const auto through = [&](Connection &connection) {
    connection.stage = Connection::Stage::Holding;
    connection.events = POLLIN;
    if (m_shape == AttackShape::HelloAnswerStalled) {
      const std::string begun = answer.substr(0, 6);
      if (connection.ssl != nullptr) {
        SSL_write(connection.ssl, begun.data(), static_cast<int>(begun.size()));
      } else {
        sendAll(connection.fd, begun.data(), begun.size());
      }
    }
  };
  // Drives the TLS handshake; false when the server ended it.
  const auto shakeHands = [&](Connection &connection) {
    const int result = SSL_connect(connection.ssl);
    if (result == 1) {
      through(connection);
      return true;
    }
    const int error = SSL_get_error(connection.ssl, result);
    connection.events = error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
  };
  // Takes the connection on once its connect completed; false when it failed.
  const auto connected = [&](Connection &connection) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(connection.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      return false;
    }
    const bool handshaking =
        m_tls && (m_shape == AttackShape::TlsFinishedSilent || m_shape == AttackShape::HelloAnswerStalled);
    if (handshaking) {
      connection.stage = Connection::Stage::Tls;
      connection.ssl = SSL_new(context);
      SSL_set_fd(connection.ssl, connection.fd);
      return shakeHands(connection);
    }
    through(connection);
    if (m_shape == AttackShape::WholeHelloSilent) {
      return sendAll(connection.fd, hello.data(), hello.size());
    }
    if (m_shape == AttackShape::TrickledHello) {
      const std::size_t first = hello.size() - kTrickled;
      connection.trickle = hello.substr(first);
      connection.nextByte = Clock::now() + std::chrono::seconds(1);
      return sendAll(connection.fd, hello.data(), first);
    }
    return true;
  };

  while (!m_stop) {
    Clock::time_point now = Clock::now();
    while (nextOpen <= now) {
      nextOpen += interval;
      if (connections.size() >= kMaxOpen) {
        continue;
      }
      const int fd = ::socket(m_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      socklen_t length = 0;
      sockaddr_storage from = socketAddress(m_family, m_sources[nextSource], 0, length);
      nextSource = (nextSource + 1) % m_sources.size();
      sockaddr_storage to = socketAddress(m_family, m_target, m_port, length);
      if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&from), length) != 0 ||
          (::connect(fd, reinterpret_cast<sockaddr *>(&to), length) != 0 && errno != EINPROGRESS)) {
        if (fd >= 0) {
          ::close(fd);
        }
        continue;
      }
      ++m_opened;
      connections.emplace_back().fd = fd;
    }
    Clock::time_point next = std::min(nextOpen, now + std::chrono::milliseconds(50));
    for (Connection &connection : connections) {
      if (!connection.trickle.empty() && connection.stage == Connection::Stage::Holding) {
        if (connection.nextByte <= now) {
          sendAll(connection.fd, connection.trickle.data(), 1);
          connection.trickle.erase(0, 1);
          connection.nextByte += std::chrono::seconds(1);
        }
        next = std::min(next, connection.nextByte);
      }
    }
    std::vector<pollfd> polls;
    polls.reserve(connections.size());
    for (const Connection &connection : connections) {
      polls.push_back({connection.fd, connection.events, 0});
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    if (::poll(polls.data(), polls.size(), static_cast<int>(std::max<long long>(wait, 0) + 1)) <= 0) {
      continue;
    }
    std::size_t i = 0;
    for (auto it = connections.begin(); it != connections.end(); ++i) {
      Connection &connection = *it;
      bool alive = true;
      if (polls[i].revents != 0) {
        switch (connection.stage) {
        case Connection::Stage::Connecting:
          alive = connected(connection);
          break;
        case Connection::Stage::Tls:
          alive = shakeHands(connection);
          break;
        case Connection::Stage::Holding: {
          char buffer[4096];
          const ssize_t n = ::recv(connection.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
          alive = n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
          break;
        }
        }
      }
      if (alive) {
        ++it;
        continue;
      }
      ++m_closed;
      SSL_free(connection.ssl);
      ::close(connection.fd);
      it = connections.erase(it);
    }
  }
  for (const Connection &connection : connections) {
    SSL_free(connection.ssl);
    ::close(connection.fd);
  }
  SSL_CTX_free(context);
}

AdmissionRig::AdmissionRig(const QString &program, bool tls, bool ipv6)
    : m_tls(tls), m_ipv6(ipv6), m_server(program), m_client(program)
{
  if (!m_namespaces.ok()) {
    m_error = m_namespaces.error().toStdString();
    return;
  }
  if (!m_namespaces.enter(0)) {
    m_error = "cannot enter the network namespace";
    return;
  }
  QTemporaryFile batch;
  if (!batch.open()) {
    m_error = "cannot write the address list";
    return;
  }
  for (int i = 1; i <= kSources; ++i) {
    char address[64];
    if (ipv6) {
      std::snprintf(address, sizeof(address), "fd00:7::%x", i);
      batch.write(QByteArray("address add ") + address + "/128 dev lo nodad\n");
    } else {
      std::snprintf(address, sizeof(address), "127.0.7.%d", i);
    }
    m_sources.emplace_back(address);
  }
  batch.flush();
  if (ipv6 && !m_namespaces.ip(0, {QStringLiteral("-batch"), batch.fileName()})) {
    m_error = m_namespaces.error().toStdString();
    return;
  }
  const int family = ipv6 ? AF_INET6 : AF_INET;
  m_proxy = std::make_unique<DelayingProxy>(family, loopbackHost(family), m_port, std::string(),
                                            std::chrono::milliseconds(50));
  if (m_proxy->port() == 0) {
    m_error = "the delaying proxy cannot listen";
    return;
  }

  QByteArray serverSecurity = "[security]\ntlsEnabled=false\n";
  QByteArray clientSecurity = serverSecurity;
  if (tls) {
    for (CoreProcess *side : {&m_server, &m_client}) {
      QDir().mkpath(side->path("tls"));
      brimlock::generatePemSelfSignedCert(side->path("tls/own.pem"), 2048);
    }
    const auto trust = [](const CoreProcess &side, const QString &file, const CoreProcess &other) {
      FingerprintDatabase db;
      db.addTrusted(brimlock::pemFileFingerprint(other.path("tls/own.pem"), QCryptographicHash::Sha256));
      return db.write(side.path("tls/" + file));
    };
    if (!trust(m_server, "trusted-clients", m_client) || !trust(m_client, "trusted-servers", m_server)) {
      m_error = "cannot write the trust files";
      return;
    }
    // The server takes clients it does not know (it checks no client certificate), so a hostile peer
    // can finish the TLS handshake.
    serverSecurity = "[security]\ntlsEnabled=true\ncheckPeerFingerprints=false\ncertificate=" +
                     m_server.path("tls/own.pem").toUtf8() + "\n";
    clientSecurity = "[security]\ntlsEnabled=true\ncheckPeerFingerprints=true\ncertificate=" +
                     m_client.path("tls/own.pem").toUtf8() + "\n";
  }
  const QByteArray host = loopbackHost(family);
  const QByteArray proxy = (ipv6 ? "[" + host + "]" : host) + ":" + QByteArray::number(m_proxy->port());
  // The server logs only errors: each connection the flood makes would be a few lines.
  const bool written =
      m_server.write("server.conf", "section: links\ns:\n  right = laptop\nlaptop:\n  left = s\nend\n") &&
      m_server.write("settings.conf",
                     "[core]\ncomputerName=s\ninterface=" + host + "\nport=" + QByteArray::number(m_port) +
                         "\n" + serverSecurity + "[server]\nexternalConfig=true\nexternalConfigFile=" +
                         m_server.path("server.conf").toUtf8() +
                         "\n[computer_s]\nname=s\n[computer_laptop]\nname=laptop\n[log]\nlevel=ERROR\n") &&
      m_client.write("settings.conf", "[core]\ncomputerName=laptop\n" + clientSecurity +
                                          "[client]\nremoteHost=" + proxy + "\n[log]\nlevel=INFO\n");
  if (!written) {
    m_error = "cannot write the settings";
  }
}

AdmissionRig::~AdmissionRig()
{
  m_client.stop();
  m_server.stop();
  m_proxy.reset();
  m_namespaces.leave();
}

bool AdmissionRig::startServer()
{
  return m_server.start("server") && m_server.waitForReport("connectionState=Listening");
}

std::unique_ptr<HandshakeFlood> AdmissionRig::flood(AttackShape shape, double perSecond) const
{
  const int family = m_ipv6 ? AF_INET6 : AF_INET;
  return std::make_unique<HandshakeFlood>(shape, m_tls, family, loopbackHost(family), m_port, m_sources,
                                          perSecond);
}

double AdmissionRig::connectClient(double limitSeconds)
{
  QElapsedTimer timer;
  timer.start();
  if (!m_client.start("client")) {
    return -1.0;
  }
  const qint64 limit = static_cast<qint64>(limitSeconds * 1000);
  double took = -1.0;
  while (timer.elapsed() < limit) {
    if (m_client.nextReport(static_cast<int>(std::max<qint64>(limit - timer.elapsed(), 1))) ==
        "connectionState=Connected") {
      took = static_cast<double>(timer.nsecsElapsed()) / 1e9;
      break;
    }
  }
  m_client.stop();
  return took;
}

long AdmissionRig::serverResidentKiB() const
{
  std::ifstream status("/proc/" + std::to_string(m_server.pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return 0;
}
