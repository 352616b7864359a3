#pragma once
// A client end of the sharing protocol for tests: a plain blocking-free TCP
// connection over loopback that writes and reads whole packets (4-byte
// big-endian length, then the body), plus builders for message bytes. Reads
// never block: the test runs the server's event loop while it waits.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace wire {

inline std::string u8(uint32_t v)
{
  return std::string(1, static_cast<char>(v & 0xff));
}

inline std::string u16(uint32_t v)
{
  return std::string{static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

inline std::string u32(uint32_t v)
{
  return u16(v >> 16) + u16(v & 0xffff);
}

inline std::string str(const std::string &s)
{
  return u32(static_cast<uint32_t>(s.size())) + s;
}

inline std::string helloReply(const std::string &word, int major, int minor, const std::string &name)
{
  return word + u16(static_cast<uint32_t>(major)) + u16(static_cast<uint32_t>(minor)) + str(name);
}

inline std::string info(int x, int y, int w, int h, int cx, int cy)
{
  return "DINF" + u16(x) + u16(y) + u16(w) + u16(h) + u16(0) + u16(cx) + u16(cy);
}

} // namespace wire

class WireClient
{
public:
  // Connects to 127.0.0.1:port, from the source address when one is given (any of 127.0.0.0/8
  // stands for another computer), with a receive buffer of that many bytes when one is given.
  explicit WireClient(int port, const char *source = nullptr, int receiveBuffer = 0)
  {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) {
      ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    }
    if (source != nullptr) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      ::inet_pton(AF_INET, source, &from.sin_addr);
      if (::bind(m_fd, reinterpret_cast<sockaddr *>(&from), sizeof(from)) != 0) {
        throw std::runtime_error("cannot bind to the source address");
      }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
      throw std::runtime_error("cannot connect to the server");
    }
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
  }
  WireClient(const WireClient &) = delete;
  WireClient &operator=(const WireClient &) = delete;
  ~WireClient() { close(); }

  void close()
  {
    if (m_fd >= 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }

  void sendRaw(const std::string &bytes)
  {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd wait{m_fd, POLLOUT, 0};
        ::poll(&wait, 1, 1000);
      } else {
        throw std::runtime_error("send failed");
      }
    }
  }

  static std::string packet(const std::string &body)
  {
    return wire::u32(static_cast<uint32_t>(body.size())) + body;
  }
  void sendPacket(const std::string &body) { sendRaw(packet(body)); }

  // Takes one whole packet's body if one has arrived; never blocks.
  bool tryReadPacket(std::string &body)
  {
    pump();
    if (m_input.size() < 4) {
      return false;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(m_input.data());
    const std::size_t length = (std::size_t(bytes[0]) << 24) | (std::size_t(bytes[1]) << 16) |
                               (std::size_t(bytes[2]) << 8) | std::size_t(bytes[3]);
    if (m_input.size() < 4 + length) {
      return false;
    }
    body = m_input.substr(4, length);
    m_input.erase(0, 4 + length);
    return true;
  }

  // True once the server has closed the connection (end of input or reset).
  bool isClosed()
  {
    pump();
    return m_closed;
  }

  int fd() const { return m_fd; }

  // Bytes received and not yet taken as packets.
  const std::string &pending() const { return m_input; }

private:
  void pump()
  {
    char buffer[65536];
    while (m_fd >= 0 && !m_closed) {
      const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
      if (n > 0) {
        m_input.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        m_closed = true;
      } else {
        return;
      }
    }
  }

  int m_fd = -1;
  std::string m_input;
  bool m_closed = false;
};
