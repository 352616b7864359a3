#pragma once

// A loopback TCP port for tests and benchmarks that start listeners.

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port on 127.0.0.1 that was free a moment ago, or 0.
//
// The port is taken below the system's range for outgoing connections (32768 and up here) and
// below the programs' own default ports (24800 and up): a port the system chose from that range
// could be taken as the source port of another test's connection between the moment it was found
// free and the moment the listener under test binds it, which tests that open hundreds of
// connections side by side made happen. Each process starts its search at its own place, so that
// tests running side by side rarely probe the same ports.
inline int freeLoopbackPort()
{
  constexpr int kFirst = 10000;
  constexpr int kCount = 14000;
  static std::atomic<unsigned> calls{0};
  const unsigned start = (static_cast<unsigned>(::getpid()) * 7919u + calls.fetch_add(1) * 131u) % kCount;
  for (int i = 0; i < kCount; ++i) {
    const int port = kFirst + static_cast<int>((start + static_cast<unsigned>(i)) % kCount);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
      return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    if (bound) {
      return port;
    }
  }
  return 0;
}

// A socket listening on a port of 127.0.0.1 that the system chose (stored in port); -1 (and port
// 0) when none could be had.
inline int listenOnLoopback(int &port)
{
  port = 0;
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      ::listen(listener, 4) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    if (listener >= 0) {
      ::close(listener);
    }
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}
