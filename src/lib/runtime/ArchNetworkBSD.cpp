#include "runtime/ArchNetworkBSD.h"

#include "runtime/Arch.h"
#include "runtime/ArchMultithreadPosix.h"
#include "runtime/ArchNetworkException.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

// Where the platform has it, the socket itself is told never to raise SIGPIPE; elsewhere every
// send passes MSG_NOSIGNAL.
void setNoSigPipe([[maybe_unused]] int fd)
{
#ifdef SO_NOSIGPIPE
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
#endif
}

int toSystemFamily(IArchNetwork::AddressFamily family)
{
  switch (family) {
  case IArchNetwork::AddressFamily::INet:
    return AF_INET;
  case IArchNetwork::AddressFamily::INet6:
    return AF_INET6;
  case IArchNetwork::AddressFamily::Unknown:
    break;
  }
  return AF_UNSPEC;
}

int toSystemType(IArchNetwork::SocketType type)
{
  return type == IArchNetwork::SocketType::Datagram ? SOCK_DGRAM : SOCK_STREAM;
}

// The unblock pipe is kept as the thread's network data. Both descriptors fit into the pointer
// itself, so no allocation outlives the thread record; a pipe never has two equal ends, so a
// recorded pipe is never a null pointer.
static_assert(sizeof(void *) >= 2 * sizeof(uint32_t));

void *encodePipe(const ArchNetworkBSD::UnblockPipe &pipe)
{
  const uintptr_t bits =
      (uintptr_t{static_cast<uint32_t>(pipe.m_read)} << 32) | static_cast<uint32_t>(pipe.m_write);
  return reinterpret_cast<void *>(bits);
}

ArchNetworkBSD::UnblockPipe decodePipe(void *data)
{
  const auto bits = reinterpret_cast<uintptr_t>(data);
  return {static_cast<int>(static_cast<uint32_t>(bits >> 32)), static_cast<int>(static_cast<uint32_t>(bits))};
}

// Serialises the making of unblock pipes, so that a thread never gets two of them.
std::mutex s_pipeMutex;

// Sets a boolean socket option and returns whether it was on before.
bool swapBoolOption(int fd, int level, int name, bool on, ArchNetworkBSD &layer)
{
  int old = 0;
  socklen_t size = sizeof(old);
  if (getsockopt(fd, level, name, &old, &size) == -1) {
    layer.throwError(errno);
  }
  const int value = on ? 1 : 0;
  if (setsockopt(fd, level, name, &value, sizeof(value)) == -1) {
    layer.throwError(errno);
  }
  return old != 0;
}

} // namespace

void ArchNetworkBSD::Deps::sleep(double seconds)
{
  Arch::sleep(seconds);
}

int ArchNetworkBSD::Deps::poll(pollfd *fds, nfds_t n, int timeoutMs)
{
  return ::poll(fds, n, timeoutMs);
}

std::shared_ptr<pollfd[]> ArchNetworkBSD::Deps::makePollFD(nfds_t n)
{
  return std::shared_ptr<pollfd[]>(new pollfd[n]{});
}

ssize_t ArchNetworkBSD::Deps::read(int fd, void *buf, size_t n)
{
  return ::read(fd, buf, n);
}

void ArchNetworkBSD::Deps::testCancelThread()
{
  ArchMultithreadPosix::getInstance()->testCancelThread();
}

ArchNetworkBSD::ArchNetworkBSD(std::shared_ptr<Deps> deps)
    : m_deps(deps ? std::move(deps) : std::make_shared<Deps>())
{
}

void ArchNetworkBSD::init() {}

ArchSocket ArchNetworkBSD::newSocket(AddressFamily family, SocketType type)
{
  const int fd = socket(toSystemFamily(family), toSystemType(type), 0);
  if (fd == -1) {
    throwError(errno);
  }
  try {
    setBlockingOnSocket(fd, false);
  } catch (...) {
    ::close(fd);
    throw;
  }
  setNoSigPipe(fd);
  return new ArchSocketImpl{fd, 1};
}

ArchSocket ArchNetworkBSD::copySocket(ArchSocket s)
{
  std::lock_guard lock(m_refMutex);
  ++s->m_refCount;
  return s;
}

void ArchNetworkBSD::closeSocket(ArchSocket s)
{
  {
    std::lock_guard lock(m_refMutex);
    if (--s->m_refCount > 0) {
      return;
    }
  }
  // Whatever close() reports, the descriptor is released (POSIX leaves it unspecified after EINTR,
  // and Linux always frees it): closing it again could close a descriptor that another thread has
  // opened meanwhile. So the handle goes too, and the error is only reported.
  const std::unique_ptr<ArchSocketImpl> closed(s);
  if (::close(closed->m_fd) == -1 && errno != EINTR) {
    throwError(errno);
  }
}

void ArchNetworkBSD::closeSocketForRead(ArchSocket s)
{
  if (shutdown(s->m_fd, SHUT_RD) == -1 && errno != ENOTCONN) {
    throwError(errno);
  }
}

void ArchNetworkBSD::closeSocketForWrite(ArchSocket s)
{
  if (shutdown(s->m_fd, SHUT_WR) == -1 && errno != ENOTCONN) {
    throwError(errno);
  }
}

void ArchNetworkBSD::bindSocket(ArchSocket s, ArchNetAddress addr)
{
  if (bind(s->m_fd, reinterpret_cast<const sockaddr *>(&addr->m_addr), addr->m_len) == -1) {
    throwError(errno);
  }
}

void ArchNetworkBSD::listenOnSocket(ArchSocket s)
{
  // Connections the kernel has completed wait here until the server accepts them. A queue of a
  // few overflows whenever strangers connect faster than the server's thread turns for a moment,
  // and the kernel then drops a real computer's connection attempt as readily as theirs (its
  // next try comes a second or three later, past a client's connect limit). Whom the server keeps
  // is the listener's decision, made after the accept, so the queue is as long as the system
  // allows (the kernel caps it at its own maximum).
  if (listen(s->m_fd, SOMAXCONN) == -1) {
    throwError(errno);
  }
}

ArchSocket ArchNetworkBSD::acceptSocket(ArchSocket s, ArchNetAddress *addr)
{
  auto peer = std::make_unique<ArchNetAddressImpl>();
  peer->m_len = sizeof(peer->m_addr);
  if (addr != nullptr) {
    *addr = nullptr;
  }
  const int fd = accept(s->m_fd, reinterpret_cast<sockaddr *>(&peer->m_addr), &peer->m_len);
  if (fd == -1) {
    const int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      return nullptr;
    }
    throwError(err);
  }
  try {
    setBlockingOnSocket(fd, false);
  } catch (...) {
    ::close(fd);
    throw;
  }
  setNoSigPipe(fd);
  if (addr != nullptr) {
    *addr = peer.release();
  }
  return new ArchSocketImpl{fd, 1};
}

bool ArchNetworkBSD::connectSocket(ArchSocket s, ArchNetAddress addr)
{
  if (connect(s->m_fd, reinterpret_cast<const sockaddr *>(&addr->m_addr), addr->m_len) == -1) {
    if (errno == EISCONN) {
      return true;
    }
    if (errno == EINPROGRESS) {
      return false;
    }
    throwError(errno);
  }
  return true;
}

int ArchNetworkBSD::pollSocket(PollEntry entries[], int num, double timeout)
{
  if (num == 0) {
    if (timeout > 0.0) {
      m_deps->sleep(timeout);
    }
    return 0;
  }

  auto pfd = m_deps->makePollFD(num + 1);
  for (int i = 0; i < num; ++i) {
    pfd[i].fd = entries[i].m_socket == nullptr ? -1 : entries[i].m_socket->m_fd;
    pfd[i].events = 0;
    if ((entries[i].m_events & PollIn) != 0) {
      pfd[i].events |= POLLIN;
    }
    if ((entries[i].m_events & PollOut) != 0) {
      pfd[i].events |= POLLOUT;
    }
  }

  int n = num;
  const auto pipe = getUnblockPipe();
  if (pipe) {
    pfd[num].fd = pipe->m_read;
    pfd[num].events = POLLIN;
    ++n;
  }

  const int timeoutMs = timeout < 0.0 ? -1 : static_cast<int>(1000.0 * timeout);
  int result = m_deps->poll(pfd.get(), n, timeoutMs);
  const int pollError = errno;

  if (pipe && result > 0 && (pfd[num].revents & POLLIN) != 0) {
    char dummy[100];
    while (m_deps->read(pipe->m_read, dummy, sizeof(dummy)) > 0) {
    }
    --result;
  }

  if (result == -1) {
    if (pollError == EINTR) {
      m_deps->testCancelThread();
      return 0;
    }
    throwError(pollError);
  }

  if (result > 0) {
    for (int i = 0; i < num; ++i) {
      const short revents = pfd[i].revents;
      uint16_t events = 0;
      if ((revents & POLLIN) != 0) {
        events |= PollIn;
      }
      if ((revents & POLLOUT) != 0) {
        events |= PollOut;
      }
      if ((revents & POLLERR) != 0) {
        events |= PollError;
      }
      if ((revents & POLLNVAL) != 0) {
        events |= PollInvalid;
      }
      entries[i].m_revents = events;
    }
  }
  return result;
}

void ArchNetworkBSD::unblockPollSocket(ArchThread thread)
{
  const auto pipe = getUnblockPipeForThread(thread);
  if (pipe) {
    const char dummy = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(pipe->m_write, &dummy, 1);
  }
}

std::optional<ArchNetworkBSD::UnblockPipe> ArchNetworkBSD::getUnblockPipe()
{
  auto *mt = ArchMultithreadPosix::getInstance();
  ArchThread self = mt->newCurrentThread();
  const auto pipe = getUnblockPipeForThread(self);
  mt->closeThread(self);
  return pipe;
}

std::optional<ArchNetworkBSD::UnblockPipe> ArchNetworkBSD::getUnblockPipeForThread(ArchThread thread)
{
  auto *mt = ArchMultithreadPosix::getInstance();
  std::lock_guard lock(s_pipeMutex);
  if (void *data = mt->getNetworkDataForThread(thread); data != nullptr) {
    return decodePipe(data);
  }
  int fds[2];
  if (pipe(fds) == -1) {
    return std::nullopt;
  }
  try {
    setBlockingOnSocket(fds[0], false);
  } catch (const ArchNetworkException &) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  const UnblockPipe made{fds[0], fds[1]};
  mt->setNetworkDataForThread(thread, encodePipe(made));
  return made;
}

size_t ArchNetworkBSD::readSocket(ArchSocket s, void *buf, size_t len, bool &endOfStream)
{
  endOfStream = false;
  const ssize_t n = ::read(s->m_fd, buf, len);
  if (n == -1) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    throwError(errno);
  }
  endOfStream = n == 0 && len > 0;
  return static_cast<size_t>(n);
}

size_t ArchNetworkBSD::writeSocket(ArchSocket s, const void *buf, size_t len)
{
  const ssize_t n = send(s->m_fd, buf, len, kSendFlags);
  if (n == -1) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    throwError(errno);
  }
  return static_cast<size_t>(n);
}

void ArchNetworkBSD::resetPollWriteOnSocket(ArchSocket) {}

void ArchNetworkBSD::throwErrorOnSocket(ArchSocket s)
{
  int err = 0;
  socklen_t size = sizeof(err);
  if (getsockopt(s->m_fd, SOL_SOCKET, SO_ERROR, &err, &size) == -1) {
    err = errno;
  }
  if (err != 0) {
    throwError(err);
  }
}

void ArchNetworkBSD::setBlockingOnSocket(int fd, bool blocking)
{
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) {
    throwError(errno);
  }
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (fcntl(fd, F_SETFL, flags) == -1) {
    throwError(errno);
  }
}

bool ArchNetworkBSD::setNoDelayOnSocket(ArchSocket s, bool noDelay)
{
  return swapBoolOption(s->m_fd, IPPROTO_TCP, TCP_NODELAY, noDelay, *this);
}

void ArchNetworkBSD::setKeepAliveOnSocket(ArchSocket s, bool keepAlive)
{
  if (s == nullptr) {
    throwError(EINVAL);
  }
  const int value = keepAlive ? 1 : 0;
  if (setsockopt(s->m_fd, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof(value)) == -1) {
    throwError(errno);
  }
}

bool ArchNetworkBSD::setReuseAddrOnSocket(ArchSocket s, bool reuse)
{
  return swapBoolOption(s->m_fd, SOL_SOCKET, SO_REUSEADDR, reuse, *this);
}

ArchNetAddress ArchNetworkBSD::newAnyAddr(AddressFamily family)
{
  switch (family) {
  case AddressFamily::INet: {
    auto *addr = new ArchNetAddressImpl;
    auto *in = reinterpret_cast<sockaddr_in *>(&addr->m_addr);
    in->sin_family = AF_INET;
    in->sin_port = 0;
    in->sin_addr.s_addr = htonl(INADDR_ANY);
    addr->m_len = sizeof(sockaddr_in);
    return addr;
  }
  case AddressFamily::INet6: {
    auto *addr = new ArchNetAddressImpl;
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&addr->m_addr);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = 0;
    in6->sin6_addr = in6addr_any;
    addr->m_len = sizeof(sockaddr_in6);
    return addr;
  }
  case AddressFamily::Unknown:
    break;
  }
  return nullptr;
}

ArchNetAddress ArchNetworkBSD::copyAddr(ArchNetAddress addr)
{
  return new ArchNetAddressImpl(*addr);
}

std::vector<ArchNetAddress> ArchNetworkBSD::nameToAddr(const std::string &name)
{
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  hints.ai_family = AF_UNSPEC;
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) {
    hints.ai_family = AF_INET;
    hints.ai_flags |= AI_NUMERICHOST;
  } else if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
    hints.ai_family = AF_INET6;
    hints.ai_flags |= AI_NUMERICHOST;
  }

  addrinfo *found = nullptr;
  {
    std::lock_guard lock(m_resolverMutex);
    if (const int ret = getaddrinfo(name.c_str(), nullptr, &hints, &found); ret != 0) {
      throwNameError(ret);
    }
  }

  std::vector<ArchNetAddress> result;
  for (const addrinfo *ai = found; ai != nullptr; ai = ai->ai_next) {
    auto *addr = new ArchNetAddressImpl;
    addr->m_len = ai->ai_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    std::memcpy(&addr->m_addr, ai->ai_addr, std::min<size_t>(addr->m_len, ai->ai_addrlen));
    result.push_back(addr);
  }
  freeaddrinfo(found);
  return result;
}

void ArchNetworkBSD::closeAddr(ArchNetAddress addr)
{
  // The caller's handle comes back here to be freed.
  const std::unique_ptr<ArchNetAddressImpl> closed(addr);
}

std::string ArchNetworkBSD::addrToName(ArchNetAddress addr)
{
  char host[1024] = {};
  std::lock_guard lock(m_resolverMutex);
  const int ret = getnameinfo(reinterpret_cast<const sockaddr *>(&addr->m_addr), addr->m_len, host,
                              sizeof(host), nullptr, 0, 0);
  if (ret != 0) {
    throwNameError(ret);
  }
  return host;
}

std::string ArchNetworkBSD::addrToString(ArchNetAddress addr)
{
  char text[INET6_ADDRSTRLEN] = {};
  std::lock_guard lock(m_resolverMutex);
  switch (getAddrFamily(addr)) {
  case AddressFamily::INet:
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(&addr->m_addr)->sin_addr, text, sizeof(text));
    return text;
  case AddressFamily::INet6:
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(&addr->m_addr)->sin6_addr, text,
              sizeof(text));
    return text;
  case AddressFamily::Unknown:
    break;
  }
  return {};
}

IArchNetwork::AddressFamily ArchNetworkBSD::getAddrFamily(ArchNetAddress addr)
{
  switch (addr->m_addr.ss_family) {
  case AF_INET:
    return AddressFamily::INet;
  case AF_INET6:
    return AddressFamily::INet6;
  default:
    return AddressFamily::Unknown;
  }
}

void ArchNetworkBSD::setAddrPort(ArchNetAddress addr, int port)
{
  switch (getAddrFamily(addr)) {
  case AddressFamily::INet:
    reinterpret_cast<sockaddr_in *>(&addr->m_addr)->sin_port = htons(static_cast<uint16_t>(port));
    break;
  case AddressFamily::INet6:
    reinterpret_cast<sockaddr_in6 *>(&addr->m_addr)->sin6_port = htons(static_cast<uint16_t>(port));
    break;
  case AddressFamily::Unknown:
    break;
  }
}

int ArchNetworkBSD::getAddrPort(ArchNetAddress addr)
{
  switch (getAddrFamily(addr)) {
  case AddressFamily::INet:
    return ntohs(reinterpret_cast<const sockaddr_in *>(&addr->m_addr)->sin_port);
  case AddressFamily::INet6:
    return ntohs(reinterpret_cast<const sockaddr_in6 *>(&addr->m_addr)->sin6_port);
  case AddressFamily::Unknown:
    break;
  }
  return 0;
}

bool ArchNetworkBSD::isEqualAddr(ArchNetAddress a, ArchNetAddress b)
{
  return a->m_len == b->m_len && std::memcmp(&a->m_addr, &b->m_addr, a->m_len) == 0;
}

bool ArchNetworkBSD::isAnyAddr(ArchNetAddress addr)
{
  switch (getAddrFamily(addr)) {
  case AddressFamily::INet:
    return addr->m_len == sizeof(sockaddr_in) &&
           reinterpret_cast<const sockaddr_in *>(&addr->m_addr)->sin_addr.s_addr == htonl(INADDR_ANY);
  case AddressFamily::INet6:
    return addr->m_len == sizeof(sockaddr_in6) &&
           std::memcmp(&reinterpret_cast<const sockaddr_in6 *>(&addr->m_addr)->sin6_addr, &in6addr_any,
                       sizeof(in6_addr)) == 0;
  case AddressFamily::Unknown:
    break;
  }
  return true;
}

void ArchNetworkBSD::throwError(int err)
{
  const std::string text = errorToString(err);
  switch (err) {
  case EPERM:
  case EACCES:
    throw ArchNetworkAccessException(text);
  case EINTR:
    // A cancelled thread leaves by its cancellation instead.
    m_deps->testCancelThread();
    throw ArchNetworkInterruptedException(text);
  case EIO:
    throw ArchNetworkIOException(text);
  case ENOMEM:
  case ENODEV:
  case ENFILE:
  case EMFILE:
  case ENETDOWN:
  case ENOBUFS:
#ifdef ENOSR
  case ENOSR:
#endif
    throw ArchNetworkResourceException(text);
  case EINVAL:
  case EPROTOTYPE:
  case ENOPROTOOPT:
  case EPROTONOSUPPORT:
  case ESOCKTNOSUPPORT:
  case EPFNOSUPPORT:
  case EAFNOSUPPORT:
  case ESHUTDOWN:
  case EOPNOTSUPP:
    throw ArchNetworkSupportException(text);
  case EPIPE:
    throw ArchNetworkShutdownException(text);
  case EADDRINUSE:
    throw ArchNetworkAddressInUseException(text);
  case EADDRNOTAVAIL:
    throw ArchNetworkNoAddressException(text);
  case ENETUNREACH:
  case EHOSTUNREACH:
    throw ArchNetworkNoRouteException(text);
  case ECONNABORTED:
  case ECONNRESET:
    throw ArchNetworkDisconnectedException(text);
  case ENOTCONN:
    throw ArchNetworkNotConnectedException(text);
  case ETIMEDOUT:
  case EHOSTDOWN:
    throw ArchNetworkTimedOutException(text);
  case ECONNREFUSED:
    throw ArchNetworkConnectionRefusedException(text);
  default:
    throw ArchNetworkException(text);
  }
}

void ArchNetworkBSD::throwNameError(int err)
{
  switch (err) {
  case EAI_NONAME:
    throw ArchNetworkNameUnknownException("The specified host is unknown");
  case EAI_AGAIN:
    throw ArchNetworkNameUnavailableException("A temporary error occurred on an authoritative name server");
  case EAI_FAIL:
    throw ArchNetworkNameFailureException("A non-recoverable name server error occurred");
#if defined(EAI_NODATA) && EAI_NODATA != EAI_NONAME
  case EAI_NODATA:
    throw ArchNetworkNameNoAddressException("The requested name is valid but does not have an IP address");
#endif
  default:
    throw ArchNetworkNameException("An unknown name server error occurred");
  }
}
