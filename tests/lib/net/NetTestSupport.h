#pragma once

#include "net/NetworkAddress.h"
#include "net/SocketMultiplexer.h"
#include "net/TCPListenSocket.h"
#include "net/TCPSocket.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkBSD.h"
#include "runtime/Event.h"
#include "runtime/EventQueue.h"
#include "runtime/Log.h"
#include "support/ArchTestEnvironment.h"
#include "support/LogTestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Polls the predicate until it holds or the time is up; returns whether it
// held.
template <class Predicate> bool eventually(Predicate predicate, double seconds = 20.0)
{
  const double deadline = Arch::time() + seconds;
  while (!predicate()) {
    if (Arch::time() > deadline) {
      return false;
    }
    Arch::sleep(0.002);
  }
  return true;
}

// Waits until the peer has taken everything written on the descriptor (a reset would throw away
// what is still queued); returns whether it did.
inline bool allSent(int fd)
{
  return eventually([fd] {
    int queued = -1;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued == 0;
  });
}

// Waits until the platform has taken in the reset of the descriptor's connection (the hang-up
// stays reported after a read has taken the error); returns whether it did.
inline bool resetArrived(int fd)
{
  return eventually([fd] {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP) != 0;
  });
}

// Records every event addressed to the watched targets, in order. Handlers run
// on the loop thread.
class EventRecorder
{
public:
  struct Record
  {
    brimlock::EventTypes m_type;
    void *m_target;
    std::string m_text; // the reason of SocketConnectionFailed
  };

  explicit EventRecorder(IEventQueue &events) : m_events(events) {}

  void watch(void *target)
  {
    m_events.addHandler(brimlock::EventTypes::Unknown, target, [this](const Event &event) { record(event); });
  }

  std::vector<brimlock::EventTypes> types(void *target) const
  {
    std::lock_guard lock(m_mutex);
    std::vector<brimlock::EventTypes> result;
    for (const auto &r : m_records) {
      if (r.m_target == target) {
        result.push_back(r.m_type);
      }
    }
    return result;
  }

  size_t count(void *target, brimlock::EventTypes type) const
  {
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    for (const auto &r : m_records) {
      n += r.m_target == target && r.m_type == type ? 1 : 0;
    }
    return n;
  }

  std::string text(void *target, brimlock::EventTypes type) const
  {
    std::lock_guard lock(m_mutex);
    for (const auto &r : m_records) {
      if (r.m_target == target && r.m_type == type) {
        return r.m_text;
      }
    }
    return {};
  }

  // Waits until at least n events of the type have reached the target.
  bool waitFor(void *target, brimlock::EventTypes type, size_t n = 1, double seconds = 20.0) const
  {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      size_t found = 0;
      for (const auto &r : m_records) {
        found += r.m_target == target && r.m_type == type ? 1 : 0;
      }
      return found >= n;
    });
  }

private:
  void record(const Event &event)
  {
    std::string text;
    if (event.getType() == brimlock::EventTypes::SocketConnectionFailed) {
      text = *static_cast<const std::string *>(event.getData());
    }
    {
      std::lock_guard lock(m_mutex);
      m_records.push_back({event.getType(), event.getTarget(), text});
    }
    m_changed.notify_all();
  }

  IEventQueue &m_events;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<Record> m_records;
};

// A listening socket that tells its port and lets a test reach its platform
// handle.
class TestListenSocket : public TCPListenSocket
{
public:
  using TCPListenSocket::getSocket;
  using TCPListenSocket::TCPListenSocket;

  int port() const
  {
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    getsockname(getSocket()->m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
    return ntohs(addr.sin_port);
  }
};

// A plain blocking socket on the other end of a connection, as a foreign peer
// would have.
class RawPeer
{
public:
  explicit RawPeer(int fd) : m_fd(fd) {}
  RawPeer(const RawPeer &) = delete;
  RawPeer &operator=(const RawPeer &) = delete;
  ~RawPeer() { close(); }

  static std::unique_ptr<RawPeer> connectTo(int port)
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<RawPeer>(fd);
  }

  void send(const std::string &data) const
  {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
  }

  // Reads exactly n bytes (or fewer when the stream ends).
  std::string receive(size_t n) const
  {
    std::string data(n, '\0');
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::recv(m_fd, data.data() + done, n - done, 0);
      if (got <= 0) {
        break;
      }
      done += static_cast<size_t>(got);
    }
    data.resize(done);
    return data;
  }

  // Ends the connection with a reset instead of an orderly close.
  void reset()
  {
    linger hard{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    close();
  }

  void close()
  {
    if (m_fd >= 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }

  int fd() const { return m_fd; }

private:
  int m_fd;
};

// An event queue whose loop runs on its own thread (standing in for the core thread) and a socket
// multiplexer, as the core's main loop makes them; the process's log comes from the environment.
class NetTest : public ::testing::Test
{
protected:
  NetTest() : m_recorder(m_events)
  {
    m_loop = std::thread([this] { m_events.loop(); });
    m_events.waitForReady();
  }

  ~NetTest() override
  {
    m_events.addEvent(Event(brimlock::EventTypes::Quit));
    m_loop.join();
  }

  // A listener on a free loopback port, watched by the recorder.
  std::unique_ptr<TestListenSocket> listen()
  {
    auto listener =
        std::make_unique<TestListenSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
    m_recorder.watch(listener->getEventTarget());
    NetworkAddress address("127.0.0.1", 0);
    address.resolve();
    listener->bind(address);
    return listener;
  }

  NetworkAddress loopback(int port)
  {
    NetworkAddress address("127.0.0.1", port);
    address.resolve();
    return address;
  }

  // Waits for a pending connection on the listener and accepts it.
  std::unique_ptr<IDataSocket> acceptNext(TestListenSocket &listener, size_t nth = 1)
  {
    if (!m_recorder.waitFor(listener.getEventTarget(), brimlock::EventTypes::ListenSocketConnecting, nth)) {
      return nullptr;
    }
    return listener.accept();
  }

  // A connected pair of TCP sockets: the client end and the accepted end, both
  // watched.
  std::pair<std::unique_ptr<TCPSocket>, std::unique_ptr<IDataSocket>>
  connectedPair(TestListenSocket &listener, size_t nth = 1)
  {
    auto client = std::make_unique<TCPSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
    m_recorder.watch(client->getEventTarget());
    client->connect(loopback(listener.port()));
    auto server = acceptNext(listener, nth);
    if (server != nullptr) {
      m_recorder.watch(server->getEventTarget());
    }
    EXPECT_TRUE(m_recorder.waitFor(client->getEventTarget(), brimlock::EventTypes::SocketConnected));
    return {std::move(client), std::move(server)};
  }

  // A raw peer connected to the listener and the socket that accepted it; both null when the peer
  // cannot connect, the socket null when no connection arrives.
  std::pair<std::unique_ptr<RawPeer>, std::unique_ptr<IDataSocket>> rawPeerPair(TestListenSocket &listener)
  {
    auto peer = RawPeer::connectTo(listener.port());
    if (peer == nullptr) {
      return {};
    }
    auto socket = acceptNext(listener);
    return {std::move(peer), std::move(socket)};
  }

  // Watches the socket and expects it to receive what the raw peer sends.
  void expectReceives(IDataSocket &socket, const RawPeer &peer, const std::string &text)
  {
    m_recorder.watch(socket.getEventTarget());
    peer.send(text);
    EXPECT_TRUE(eventually([&] { return socket.getSize() == text.size(); }));
  }

  EventQueue m_events;
  EventRecorder m_recorder;
  std::thread m_loop;
  SocketMultiplexer m_multiplexer;
};
