#include "runtime/ArchNetworkBSD.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkException.h"
#include "runtime/Thread.h"
#include "runtime/ThreadException.h"
#include "support/ArchTestEnvironment.h"
#include "support/FunctionJob.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <typeindex>
#include <vector>

namespace {

using AddressFamily = IArchNetwork::AddressFamily;

// Both ends of a connected stream socket pair, as handles of the layer.
struct SocketPair
{
  SocketPair()
  {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Arch::getInstance()->setBlockingOnSocket(fds[0], false);
    m_near = new ArchSocketImpl{fds[0], 1};
    m_far = new ArchSocketImpl{fds[1], 1};
  }
  ~SocketPair()
  {
    Arch::getInstance()->closeSocket(m_near);
    if (m_far != nullptr) {
      Arch::getInstance()->closeSocket(m_far);
    }
  }
  void closeFar()
  {
    Arch::getInstance()->closeSocket(m_far);
    m_far = nullptr;
  }

  ArchSocket m_near;
  ArchSocket m_far;
};

// System operations that record what the poll asks of them.
class RecordingDeps : public ArchNetworkBSD::Deps
{
public:
  void sleep(double seconds) override { m_slept += seconds; }
  int poll(pollfd *fds, nfds_t n, int timeoutMs) override
  {
    m_polled = n;
    m_timeoutMs = timeoutMs;
    if (m_pollResult < 0) {
      errno = m_pollErrno;
      return -1;
    }
    for (nfds_t i = 0; i < n; ++i) {
      fds[i].revents = static_cast<short>(fds[i].events & m_ready);
    }
    return m_pollResult;
  }
  void testCancelThread() override { ++m_cancelTests; }

  double m_slept = 0.0;
  nfds_t m_polled = 0;
  int m_timeoutMs = 0;
  int m_pollResult = 0;
  int m_pollErrno = 0;
  short m_ready = 0;
  int m_cancelTests = 0;
};

} // namespace

TEST(ArchNetworkBSDPoll, NoEntriesSleepsForThePositiveTimeoutOnly)
{
  auto deps = std::make_shared<RecordingDeps>();
  ArchNetworkBSD layer(deps);
  EXPECT_EQ(layer.pollSocket(nullptr, 0, 0.5), 0);
  EXPECT_DOUBLE_EQ(deps->m_slept, 0.5);
  EXPECT_EQ(layer.pollSocket(nullptr, 0, -1.0), 0);
  EXPECT_EQ(layer.pollSocket(nullptr, 0, 0.0), 0);
  EXPECT_DOUBLE_EQ(deps->m_slept, 0.5);
}

TEST(ArchNetworkBSDPoll, TimeoutBecomesWholeMillisecondsAndTheUnblockPipeIsPolledToo)
{
  auto deps = std::make_shared<RecordingDeps>();
  ArchNetworkBSD layer(deps);
  SocketPair pair;
  IArchNetwork::PollEntry entry{pair.m_near, IArchNetwork::PollIn, 0};

  layer.pollSocket(&entry, 1, 0.0019);
  EXPECT_EQ(deps->m_timeoutMs, 1);
  EXPECT_EQ(deps->m_polled, 2u);
  layer.pollSocket(&entry, 1, -3.0);
  EXPECT_EQ(deps->m_timeoutMs, -1);
}

TEST(ArchNetworkBSDPoll, AnInterruptedPollIsACancellationPointAndLeavesTheEntriesAlone)
{
  auto deps = std::make_shared<RecordingDeps>();
  deps->m_pollResult = -1;
  deps->m_pollErrno = EINTR;
  ArchNetworkBSD layer(deps);
  SocketPair pair;
  IArchNetwork::PollEntry entry{pair.m_near, IArchNetwork::PollIn, 0x55};

  EXPECT_EQ(layer.pollSocket(&entry, 1, -1.0), 0);
  EXPECT_EQ(deps->m_cancelTests, 1);
  EXPECT_EQ(entry.m_revents, 0x55);

  deps->m_pollErrno = ENOMEM;
  EXPECT_THROW(layer.pollSocket(&entry, 1, -1.0), ArchNetworkResourceException);
}

TEST(ArchNetworkBSDPoll, ReportsReadinessAndAnEntryWithoutSocketNever)
{
  auto *arch = Arch::getInstance();
  SocketPair pair;
  const char byte = 'x';
  ASSERT_EQ(arch->writeSocket(pair.m_far, &byte, 1), 1u);

  IArchNetwork::PollEntry entries[2] = {{pair.m_near, IArchNetwork::PollIn | IArchNetwork::PollOut, 0},
                                        {nullptr, IArchNetwork::PollIn | IArchNetwork::PollOut, 0}};
  EXPECT_EQ(arch->pollSocket(entries, 2, 1.0), 1);
  EXPECT_EQ(entries[0].m_revents, IArchNetwork::PollIn | IArchNetwork::PollOut);
  EXPECT_EQ(entries[1].m_revents, 0);
}

TEST(ArchNetworkBSDPoll, UnblockWakesAnEndlessPollOnceAndLeavesTheEntriesAlone)
{
  auto *arch = Arch::getInstance();
  SocketPair pair;
  std::atomic<int> result{-1};
  std::atomic<ArchThread> poller{nullptr};
  IArchNetwork::PollEntry entry{pair.m_near, IArchNetwork::PollIn, 0x55};

  Thread thread(std::make_unique<FunctionJob>([&] {
    poller = Thread::getCurrentThread().getNative();
    // Made before the unblock, so the wake-up is not left in a pipe that nobody polls.
    arch->getUnblockPipe();
    result = arch->pollSocket(&entry, 1, -1.0);
  }));
  while (poller.load() == nullptr) {
    Arch::sleep(0.001);
  }
  arch->unblockPollSocket(poller);
  ASSERT_TRUE(thread.wait(10.0));
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(entry.m_revents, 0x55);
}

TEST(ArchNetworkBSDPoll, SeveralUnblocksBeforeAPollMakeOneEarlyReturn)
{
  auto *arch = Arch::getInstance();
  SocketPair pair;
  IArchNetwork::PollEntry entry{pair.m_near, IArchNetwork::PollIn, 0};
  Thread self = Thread::getCurrentThread();
  for (int i = 0; i < 5; ++i) {
    arch->unblockPollSocket(self.getNative());
  }
  EXPECT_EQ(arch->pollSocket(&entry, 1, 10.0), 0);

  const double start = Arch::time();
  EXPECT_EQ(arch->pollSocket(&entry, 1, 0.2), 0);
  EXPECT_GE(Arch::time() - start, 0.15);
}

TEST(ArchNetworkBSDSockets, WouldBlockAndEndOfStreamAreTold)
{
  auto *arch = Arch::getInstance();
  SocketPair pair;
  char buffer[16];
  bool endOfStream = true;

  EXPECT_EQ(arch->readSocket(pair.m_near, buffer, sizeof(buffer), endOfStream), 0u);
  EXPECT_FALSE(endOfStream);

  ASSERT_EQ(arch->writeSocket(pair.m_far, "abc", 3), 3u);
  pair.closeFar();
  EXPECT_EQ(arch->readSocket(pair.m_near, buffer, sizeof(buffer), endOfStream), 3u);
  EXPECT_FALSE(endOfStream);
  EXPECT_EQ(arch->readSocket(pair.m_near, buffer, sizeof(buffer), endOfStream), 0u);
  EXPECT_TRUE(endOfStream);
}

TEST(ArchNetworkBSDSockets, WritingToAClosedPeerThrowsShutdownWithoutASignal)
{
  auto *arch = Arch::getInstance();
  SocketPair pair;
  pair.closeFar();
  EXPECT_THROW(arch->writeSocket(pair.m_near, "abc", 3), ArchNetworkShutdownException);
}

TEST(ArchNetworkBSDSockets, ACloseThatFailsStillReleasesTheHandle)
{
  auto *arch = Arch::getInstance();
  ArchSocket socket = arch->newSocket(AddressFamily::INet, IArchNetwork::SocketType::Stream);
  // The descriptor is already gone, so the system's close fails.
  ASSERT_EQ(::close(socket->m_fd), 0);
  EXPECT_THROW(arch->closeSocket(socket), ArchNetworkException);
  // The handle has been released all the same (a leak checker reports it otherwise): there is
  // nothing left with which to close that descriptor number a second time.
}

TEST(ArchNetworkBSDSockets, ReferenceCountKeepsTheDescriptorOpen)
{
  auto *arch = Arch::getInstance();
  ArchSocket socket = arch->newSocket(AddressFamily::INet, IArchNetwork::SocketType::Stream);
  const int fd = socket->m_fd;
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  arch->copySocket(socket);
  arch->closeSocket(socket);
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  arch->closeSocket(socket);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST(ArchNetworkBSDSockets, OptionsReportTheirPreviousValue)
{
  auto *arch = Arch::getInstance();
  ArchSocket socket = arch->newSocket(AddressFamily::INet, IArchNetwork::SocketType::Stream);
  EXPECT_FALSE(arch->setNoDelayOnSocket(socket, true));
  EXPECT_TRUE(arch->setNoDelayOnSocket(socket, false));
  EXPECT_FALSE(arch->setReuseAddrOnSocket(socket, true));
  EXPECT_TRUE(arch->setReuseAddrOnSocket(socket, true));
  arch->closeSocket(socket);
  EXPECT_THROW(arch->setKeepAliveOnSocket(nullptr, true), ArchNetworkSupportException);
}

TEST(ArchNetworkBSDSockets, ConnectInProgressThenPendingErrorOfARefusedConnection)
{
  auto *arch = Arch::getInstance();
  // A port nobody listens on: bound and closed again.
  ArchSocket probe = arch->newSocket(AddressFamily::INet, IArchNetwork::SocketType::Stream);
  ArchNetAddress address = arch->nameToAddr("127.0.0.1").front();
  arch->bindSocket(probe, address);
  sockaddr_in bound{};
  socklen_t len = sizeof(bound);
  getsockname(probe->m_fd, reinterpret_cast<sockaddr *>(&bound), &len);
  arch->closeSocket(probe);
  arch->setAddrPort(address, ntohs(bound.sin_port));

  ArchSocket socket = arch->newSocket(AddressFamily::INet, IArchNetwork::SocketType::Stream);
  if (!arch->connectSocket(socket, address)) {
    IArchNetwork::PollEntry entry{socket, IArchNetwork::PollOut, 0};
    EXPECT_EQ(arch->pollSocket(&entry, 1, 10.0), 1);
  }
  EXPECT_THROW(arch->throwErrorOnSocket(socket), ArchNetworkConnectionRefusedException);
  arch->closeSocket(socket);
  arch->closeAddr(address);
}

TEST(ArchNetworkBSDAddresses, LiteralsResolveToOneAddressOfTheirFamily)
{
  auto *arch = Arch::getInstance();
  for (const auto &[name, family] :
       {std::pair{"127.0.0.1", AddressFamily::INet}, std::pair{"::1", AddressFamily::INet6}}) {
    auto found = arch->nameToAddr(name);
    ASSERT_EQ(found.size(), 1u) << name;
    EXPECT_EQ(arch->getAddrFamily(found[0]), family);
    EXPECT_EQ(arch->addrToString(found[0]), name);
    arch->setAddrPort(found[0], 24800);
    EXPECT_EQ(arch->getAddrPort(found[0]), 24800);
    arch->closeAddr(found[0]);
  }
}

TEST(ArchNetworkBSDAddresses, WildcardsCompareByFamily)
{
  auto *arch = Arch::getInstance();
  ArchNetAddress a = arch->newAnyAddr(AddressFamily::INet);
  ArchNetAddress b = arch->newAnyAddr(AddressFamily::INet);
  ArchNetAddress c = arch->newAnyAddr(AddressFamily::INet6);
  ArchNetAddress d = arch->copyAddr(c);
  EXPECT_TRUE(arch->isEqualAddr(a, b));
  EXPECT_FALSE(arch->isEqualAddr(a, c));
  EXPECT_TRUE(arch->isEqualAddr(c, d));
  EXPECT_TRUE(arch->isAnyAddr(a));
  EXPECT_TRUE(arch->isAnyAddr(c));
  EXPECT_EQ(arch->newAnyAddr(AddressFamily::Unknown), nullptr);
  arch->setAddrPort(b, 1);
  EXPECT_FALSE(arch->isEqualAddr(a, b));

  ArchNetAddress loop = arch->nameToAddr("127.0.0.1").front();
  EXPECT_FALSE(arch->isAnyAddr(loop));
  for (ArchNetAddress addr : {a, b, c, d, loop}) {
    arch->closeAddr(addr);
  }
  arch->closeAddr(nullptr);
}

TEST(ArchNetworkBSDErrors, EachErrorNumberGivesItsClassWithTheSystemsText)
{
  struct Case
  {
    int m_error;
    std::type_index m_type;
  };
  const Case cases[] = {
      {EACCES, typeid(ArchNetworkAccessException)},
      {EPERM, typeid(ArchNetworkAccessException)},
      {EIO, typeid(ArchNetworkIOException)},
      {EMFILE, typeid(ArchNetworkResourceException)},
      {ENOBUFS, typeid(ArchNetworkResourceException)},
      {EINVAL, typeid(ArchNetworkSupportException)},
      {EAFNOSUPPORT, typeid(ArchNetworkSupportException)},
      {EPIPE, typeid(ArchNetworkShutdownException)},
      {EADDRINUSE, typeid(ArchNetworkAddressInUseException)},
      {EADDRNOTAVAIL, typeid(ArchNetworkNoAddressException)},
      {EHOSTUNREACH, typeid(ArchNetworkNoRouteException)},
      {ECONNRESET, typeid(ArchNetworkDisconnectedException)},
      {ECONNABORTED, typeid(ArchNetworkDisconnectedException)},
      {ENOTCONN, typeid(ArchNetworkNotConnectedException)},
      {ETIMEDOUT, typeid(ArchNetworkTimedOutException)},
      {ECONNREFUSED, typeid(ArchNetworkConnectionRefusedException)},
      {EINTR, typeid(ArchNetworkInterruptedException)},
      {EDOM, typeid(ArchNetworkException)},
  };
  auto *arch = Arch::getInstance();
  for (const auto &c : cases) {
    try {
      arch->throwError(c.m_error);
    } catch (const ArchNetworkException &e) {
      EXPECT_EQ(std::type_index(typeid(e)), c.m_type) << c.m_error;
      EXPECT_STREQ(e.what(), std::strerror(c.m_error));
    }
  }
}

TEST(ArchNetworkBSDErrors, NameErrorsGiveTheirClassesAndTexts)
{
  struct Case
  {
    int m_error;
    std::type_index m_type;
    const char *m_text;
  };
  const Case cases[] = {
      {EAI_NONAME, typeid(ArchNetworkNameUnknownException), "The specified host is unknown"},
      {EAI_AGAIN, typeid(ArchNetworkNameUnavailableException),
       "A temporary error occurred on an authoritative name server"},
      {EAI_FAIL, typeid(ArchNetworkNameFailureException), "A non-recoverable name server error occurred"},
#ifdef EAI_NODATA
      {EAI_NODATA, typeid(ArchNetworkNameNoAddressException),
       "The requested name is valid but does not have an IP address"},
#endif
      {EAI_MEMORY, typeid(ArchNetworkNameException), "An unknown name server error occurred"},
  };
  auto *arch = Arch::getInstance();
  for (const auto &c : cases) {
    try {
      arch->throwNameError(c.m_error);
    } catch (const ArchNetworkException &e) {
      EXPECT_EQ(std::type_index(typeid(e)), c.m_type) << c.m_error;
      EXPECT_STREQ(e.what(), c.m_text);
    }
  }
}

TEST(ArchNetworkBSDErrors, InterruptionInACancelledThreadIsTheCancellation)
{
  std::atomic<bool> cancelled{false};
  std::atomic<bool> interrupted{false};
  Thread thread(std::make_unique<FunctionJob>([&] {
    Thread::getCurrentThread().cancel();
    try {
      Arch::getInstance()->throwError(EINTR);
    } catch (const ThreadCancelException &) {
      cancelled = true;
      throw;
    } catch (const ArchNetworkInterruptedException &) {
      interrupted = true;
    }
  }));
  ASSERT_TRUE(thread.wait(10.0));
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(interrupted);
}

// Connections the kernel completes wait in the listening socket's queue until the server accepts
// them; a short queue would have the kernel drop a real computer's connection attempt while
// strangers' connections wait there.
TEST(ArchNetworkBSDSockets, AListeningSocketQueuesManyCompletedConnectionsBeforeTheyAreAccepted)
{
  constexpr int kWaiting = 32;
  auto *arch = Arch::getInstance();
  ArchSocket listening = arch->newSocket(AddressFamily::INet, IArchNetwork::SocketType::Stream);
  ArchNetAddress address = arch->nameToAddr("127.0.0.1").front();
  arch->bindSocket(listening, address);
  arch->listenOnSocket(listening);
  sockaddr_in bound{};
  socklen_t len = sizeof(bound);
  ASSERT_EQ(getsockname(listening->m_fd, reinterpret_cast<sockaddr *>(&bound), &len), 0);

  std::vector<int> clients;
  for (int i = 0; i < kWaiting; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_NE(fd, -1);
    clients.push_back(fd);
    const int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&bound), sizeof(bound));
    ASSERT_TRUE(result == 0 || errno == EINPROGRESS) << std::strerror(errno);
  }
  // Every attempt completes although nothing is accepted (a dropped attempt is tried again only
  // a second or more later, and not at all while the queue stays full).
  for (const int fd : clients) {
    pollfd entry{fd, POLLOUT, 0};
    ASSERT_EQ(::poll(&entry, 1, 10000), 1);
    int error = 0;
    socklen_t size = sizeof(error);
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size), 0);
    EXPECT_EQ(error, 0) << std::strerror(error);
  }
  tcp_info info{};
  socklen_t infoSize = sizeof(info);
  ASSERT_EQ(getsockopt(listening->m_fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize), 0);
  EXPECT_EQ(info.tcpi_unacked, static_cast<unsigned>(kWaiting)) << "connections waiting to be accepted";

  for (const int fd : clients) {
    ::close(fd);
  }
  arch->closeSocket(listening);
  arch->closeAddr(address);
}
