#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/IArchMultithread.h"

class ArchSocketImpl;
class ArchNetAddressImpl;
using ArchSocket = ArchSocketImpl *;
using ArchNetAddress = ArchNetAddressImpl *;

// The socket face of the platform object: non-blocking stream sockets and socket addresses behind
// opaque handles, a poll that another thread can interrupt, and name resolution. Every failure of
// the system is reported as an exception of the ArchNetworkException family.
//
// Socket handles are reference-counted (copySocket / closeSocket); address handles belong to
// whoever made them and are released with closeAddr.
class IArchNetwork
{
public:
  enum class AddressFamily { Unknown = 0, INet = 1, INet6 = 2 };
  enum class SocketType { Datagram = 0, Stream = 1 };

  // Poll event bits. PollError and PollInvalid are only ever returned.
  static constexpr uint16_t PollIn = 1;
  static constexpr uint16_t PollOut = 2;
  static constexpr uint16_t PollError = 4;
  static constexpr uint16_t PollInvalid = 8;

  struct PollEntry
  {
    ArchSocket m_socket = nullptr; // an entry without a socket never reports events
    uint16_t m_events = 0;
    uint16_t m_revents = 0;
  };

  virtual ~IArchNetwork() = default;

  virtual ArchSocket newSocket(AddressFamily family, SocketType type) = 0;
  virtual ArchSocket copySocket(ArchSocket s) = 0;
  // Drops one reference; the last one closes the descriptor. The handle is released even when the
  // system reports an error for the close (which is then thrown): the descriptor is gone either way.
  virtual void closeSocket(ArchSocket s) = 0;
  virtual void closeSocketForRead(ArchSocket s) = 0;
  virtual void closeSocketForWrite(ArchSocket s) = 0;
  virtual void bindSocket(ArchSocket s, ArchNetAddress addr) = 0;
  virtual void listenOnSocket(ArchSocket s) = 0;
  // Returns the accepted socket, or null when no connection is waiting. When addr is given it
  // receives the peer's address (null when nothing was accepted).
  virtual ArchSocket acceptSocket(ArchSocket s, ArchNetAddress *addr) = 0;
  // True when connected at once, false while the connection is in progress.
  virtual bool connectSocket(ArchSocket s, ArchNetAddress addr) = 0;
  // Timeout in seconds; negative waits until an entry is ready or the thread is unblocked.
  virtual int pollSocket(PollEntry entries[], int num, double timeout) = 0;
  virtual void unblockPollSocket(ArchThread thread) = 0;
  // One read. Returns the bytes moved; 0 means that nothing could be read now, unless endOfStream
  // is set, which means that the peer has ended its sending side.
  virtual size_t readSocket(ArchSocket s, void *buf, size_t len, bool &endOfStream) = 0;
  // One write. Returns the bytes moved; 0 when the socket cannot take any now.
  virtual size_t writeSocket(ArchSocket s, const void *buf, size_t len) = 0;
  virtual void resetPollWriteOnSocket(ArchSocket s) = 0;
  virtual void throwErrorOnSocket(ArchSocket s) = 0;
  virtual bool setNoDelayOnSocket(ArchSocket s, bool noDelay) = 0;
  virtual void setKeepAliveOnSocket(ArchSocket s, bool keepAlive) = 0;
  virtual bool setReuseAddrOnSocket(ArchSocket s, bool reuse) = 0;

  virtual ArchNetAddress newAnyAddr(AddressFamily family) = 0;
  virtual ArchNetAddress copyAddr(ArchNetAddress addr) = 0;
  virtual std::vector<ArchNetAddress> nameToAddr(const std::string &name) = 0;
  virtual void closeAddr(ArchNetAddress addr) = 0;
  virtual std::string addrToName(ArchNetAddress addr) = 0;
  virtual std::string addrToString(ArchNetAddress addr) = 0;
  virtual AddressFamily getAddrFamily(ArchNetAddress addr) = 0;
  virtual void setAddrPort(ArchNetAddress addr, int port) = 0;
  virtual int getAddrPort(ArchNetAddress addr) = 0;
  virtual bool isEqualAddr(ArchNetAddress a, ArchNetAddress b) = 0;
  virtual bool isAnyAddr(ArchNetAddress addr) = 0;

  virtual void init() = 0;

  [[noreturn]] virtual void throwError(int err) = 0;
  [[noreturn]] virtual void throwNameError(int err) = 0;
};
