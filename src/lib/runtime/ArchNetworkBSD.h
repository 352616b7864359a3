#pragma once

#include "runtime/IArchNetwork.h"

#include <memory>
#include <mutex>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

// A socket handle: the descriptor and its reference count (changed under the layer's lock).
class ArchSocketImpl
{
public:
  int m_fd;
  int m_refCount;
};

// A socket address: storage for any family and the length in use. Every record is zero-filled
// before its fields are set, so two equal addresses compare equal byte for byte.
class ArchNetAddressImpl
{
public:
  sockaddr_storage m_addr{};
  socklen_t m_len = 0;
};

// The socket face of the platform object on BSD sockets.
//
// Sockets are non-blocking and never raise SIGPIPE. pollSocket runs on the polling thread (in the
// core, the socket multiplexer's thread); any thread may wake it with unblockPollSocket, which writes
// to the polled thread's unblock pipe. The pipe of a thread is made on first need and kept for the
// life of the process. Resolver calls are serialised: the system resolver is not assumed to be
// thread-safe.
class ArchNetworkBSD : public IArchNetwork
{
public:
  // The system operations of the poll, replaceable for tests.
  class Deps
  {
  public:
    virtual ~Deps() = default;
    virtual void sleep(double seconds);
    virtual int poll(pollfd *fds, nfds_t n, int timeoutMs);
    virtual std::shared_ptr<pollfd[]> makePollFD(nfds_t n);
    virtual ssize_t read(int fd, void *buf, size_t n);
    virtual void testCancelThread();
  };

  // The two ends of a thread's unblock pipe; the read end is non-blocking.
  struct UnblockPipe
  {
    int m_read;
    int m_write;
  };

  explicit ArchNetworkBSD(std::shared_ptr<Deps> deps = nullptr);
  ArchNetworkBSD(const ArchNetworkBSD &) = delete;
  ArchNetworkBSD &operator=(const ArchNetworkBSD &) = delete;
  ~ArchNetworkBSD() override = default;

  ArchSocket newSocket(AddressFamily family, SocketType type) override;
  ArchSocket copySocket(ArchSocket s) override;
  void closeSocket(ArchSocket s) override;
  void closeSocketForRead(ArchSocket s) override;
  void closeSocketForWrite(ArchSocket s) override;
  void bindSocket(ArchSocket s, ArchNetAddress addr) override;
  void listenOnSocket(ArchSocket s) override;
  ArchSocket acceptSocket(ArchSocket s, ArchNetAddress *addr) override;
  bool connectSocket(ArchSocket s, ArchNetAddress addr) override;
  int pollSocket(PollEntry entries[], int num, double timeout) override;
  void unblockPollSocket(ArchThread thread) override;
  size_t readSocket(ArchSocket s, void *buf, size_t len, bool &endOfStream) override;
  size_t writeSocket(ArchSocket s, const void *buf, size_t len) override;
  void resetPollWriteOnSocket(ArchSocket s) override;
  void throwErrorOnSocket(ArchSocket s) override;
  bool setNoDelayOnSocket(ArchSocket s, bool noDelay) override;
  void setKeepAliveOnSocket(ArchSocket s, bool keepAlive) override;
  bool setReuseAddrOnSocket(ArchSocket s, bool reuse) override;

  ArchNetAddress newAnyAddr(AddressFamily family) override;
  ArchNetAddress copyAddr(ArchNetAddress addr) override;
  std::vector<ArchNetAddress> nameToAddr(const std::string &name) override;
  void closeAddr(ArchNetAddress addr) override;
  std::string addrToName(ArchNetAddress addr) override;
  std::string addrToString(ArchNetAddress addr) override;
  AddressFamily getAddrFamily(ArchNetAddress addr) override;
  void setAddrPort(ArchNetAddress addr, int port) override;
  int getAddrPort(ArchNetAddress addr) override;
  bool isEqualAddr(ArchNetAddress a, ArchNetAddress b) override;
  bool isAnyAddr(ArchNetAddress addr) override;

  void init() override;

  [[noreturn]] void throwError(int err) override;
  [[noreturn]] void throwNameError(int err) override;

  void setBlockingOnSocket(int fd, bool blocking);
  std::optional<UnblockPipe> getUnblockPipe();
  std::optional<UnblockPipe> getUnblockPipeForThread(ArchThread thread);

private:
  std::shared_ptr<Deps> m_deps;
  // Guards the reference counts of socket handles.
  std::mutex m_refMutex;
  // Serialises the resolver and address-formatting calls. Kept apart from m_refMutex so that a slow
  // name lookup never holds up the release of sockets on other threads.
  std::mutex m_resolverMutex;
};
