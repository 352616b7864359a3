#include "NetTestSupport.h"

#include "runtime/ArchNetworkException.h"
#include "runtime/IOException.h"
#include "runtime/SocketException.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

using brimlock::EventTypes;

namespace {

// A pattern that shows any lost, repeated or reordered byte.
std::string pattern(size_t size, uint32_t seed)
{
  std::string data(size, '\0');
  uint32_t x = seed;
  for (auto &c : data) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

std::string readAll(brimlock::IStream &stream)
{
  std::string data(stream.getSize(), '\0');
  data.resize(stream.read(data.data(), static_cast<uint32_t>(data.size())));
  return data;
}

// A listening handle of the platform, so that a test wraps each accepted handle by hand and
// decides when the socket is first serviced.
class HandAcceptor
{
public:
  HandAcceptor()
  {
    auto *arch = Arch::getInstance();
    m_listening = arch->newSocket(IArchNetwork::AddressFamily::INet, IArchNetwork::SocketType::Stream);
    NetworkAddress any("127.0.0.1", 0);
    any.resolve();
    arch->bindSocket(m_listening, any.getAddress());
    arch->listenOnSocket(m_listening);
  }
  HandAcceptor(const HandAcceptor &) = delete;
  HandAcceptor &operator=(const HandAcceptor &) = delete;
  ~HandAcceptor() { Arch::getInstance()->closeSocket(m_listening); }

  std::unique_ptr<RawPeer> connectPeer() const
  {
    sockaddr_in bound{};
    socklen_t len = sizeof(bound);
    getsockname(m_listening->m_fd, reinterpret_cast<sockaddr *>(&bound), &len);
    return RawPeer::connectTo(ntohs(bound.sin_port));
  }

  // The next connection's handle, waiting for it; null when none came.
  ArchSocket accept() const
  {
    ArchSocket handle = nullptr;
    eventually([&] { return (handle = Arch::getInstance()->acceptSocket(m_listening, nullptr)) != nullptr; });
    return handle;
  }

private:
  ArchSocket m_listening;
};

} // namespace

using TCPSocketTest = NetTest;

TEST_F(TCPSocketTest, ConnectedPairCarriesBytesBothWays)
{
  auto listener = listen();
  auto [client, server] = connectedPair(*listener);
  ASSERT_NE(server, nullptr);

  client->write("hello", 5);
  ASSERT_TRUE(m_recorder.waitFor(server->getEventTarget(), EventTypes::StreamInputReady));
  ASSERT_TRUE(eventually([&] { return server->getSize() == 5; }));
  EXPECT_EQ(readAll(*server), "hello");

  server->write("world!", 6);
  ASSERT_TRUE(eventually([&] { return client->getSize() == 6; }));
  EXPECT_EQ(readAll(*client), "world!");
  EXPECT_TRUE(m_recorder.waitFor(client->getEventTarget(), EventTypes::StreamOutputFlushed));
}

TEST_F(TCPSocketTest, RefusedConnectReportsTheSystemsText)
{
  // A port that was free a moment ago: nothing listens there.
  auto listener = listen();
  const int port = listener->port();
  listener.reset();

  TCPSocket client(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
  m_recorder.watch(client.getEventTarget());
  client.connect(loopback(port));

  ASSERT_TRUE(m_recorder.waitFor(client.getEventTarget(), EventTypes::SocketConnectionFailed));
  EXPECT_EQ(m_recorder.text(client.getEventTarget(), EventTypes::SocketConnectionFailed),
            std::strerror(ECONNREFUSED));
  EXPECT_EQ(m_recorder.count(client.getEventTarget(), EventTypes::SocketConnected), 0u);
}

TEST_F(TCPSocketTest, ConnectWhileConnectedReportsBusy)
{
  auto listener = listen();
  auto [client, server] = connectedPair(*listener);
  ASSERT_NE(server, nullptr);

  client->connect(loopback(listener->port()));
  ASSERT_TRUE(m_recorder.waitFor(client->getEventTarget(), EventTypes::SocketConnectionFailed));
  EXPECT_EQ(m_recorder.text(client->getEventTarget(), EventTypes::SocketConnectionFailed), "busy");

  // Still connected.
  server->write("x", 1);
  EXPECT_TRUE(eventually([&] { return client->getSize() == 1; }));
}

TEST_F(TCPSocketTest, PeerClosingAfterTenBytesLeavesThemReadable)
{
  auto listener = listen();
  auto [peer, socket] = rawPeerPair(*listener);
  ASSERT_NE(peer, nullptr);
  ASSERT_NE(socket, nullptr);
  m_recorder.watch(socket->getEventTarget());

  peer->send("0123456789");
  peer->close();

  void *target = socket->getEventTarget();
  ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::StreamInputShutdown));
  EXPECT_EQ(m_recorder.types(target),
            (std::vector<EventTypes>{EventTypes::StreamInputReady, EventTypes::StreamInputShutdown}));
  EXPECT_EQ(readAll(*socket), "0123456789");
  // The output side is still open: not a disconnection.
  EXPECT_EQ(m_recorder.count(target, EventTypes::SocketDisconnected), 0u);
}

// A peer that goes away with data unread resets the connection instead of closing it. Readers of
// the stream watch the end of their input, not the socket's disconnection: they must see it too.
TEST_F(TCPSocketTest, APeerThatResetsTheConnectionEndsTheInputOnce)
{
  auto listener = listen();
  auto [peer, socket] = rawPeerPair(*listener);
  ASSERT_NE(peer, nullptr);
  ASSERT_NE(socket, nullptr);
  void *target = socket->getEventTarget();
  m_recorder.watch(target);

  socket->write("unread", 6);
  socket->flush();
  peer->reset();

  ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::StreamInputShutdown));
  ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::SocketDisconnected));
  m_events.addEvent(Event(EventTypes::ClientConnected, target));
  ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::ClientConnected));
  EXPECT_EQ(m_recorder.count(target, EventTypes::StreamInputShutdown), 1u);
  EXPECT_EQ(m_recorder.count(target, EventTypes::SocketDisconnected), 1u);
}

// The bytes a peer sent before it reset the connection are delivered, announced before the break,
// whether the reset arrives before the socket is first serviced (the poll then reports the error
// with them) or while earlier input still waits to be read.
TEST_F(TCPSocketTest, BytesSentBeforeAResetAreDeliveredBeforeTheBreak)
{
  // Each case's socket lives to the end, so that no two share an address (and so an event target).
  std::vector<std::unique_ptr<TCPSocket>> sockets;
  for (const bool servicedBeforeReset : {false, true}) {
    SCOPED_TRACE(servicedBeforeReset ? "serviced before the reset" : "serviced after the reset");
    HandAcceptor acceptor;
    auto peer = acceptor.connectPeer();
    ASSERT_NE(peer, nullptr);
    ArchSocket handle = acceptor.accept();
    ASSERT_NE(handle, nullptr);
    const int fd = handle->m_fd;
    TCPSocket &socket = *sockets.emplace_back(std::make_unique<TCPSocket>(&m_events, &m_multiplexer, handle));
    void *target = socket.getEventTarget();
    m_recorder.watch(target);

    if (servicedBeforeReset) {
      socket.startServicing();
      peer->send("unread ");
      ASSERT_TRUE(eventually([&] { return socket.getSize() == 7; }));
    }
    peer->send("last words");
    ASSERT_TRUE(allSent(peer->fd()));
    peer->reset();
    ASSERT_TRUE(resetArrived(fd));
    if (!servicedBeforeReset) {
      socket.startServicing();
    }

    ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::StreamInputShutdown));
    EXPECT_EQ(m_recorder.types(target),
              (std::vector<EventTypes>{EventTypes::StreamInputReady, EventTypes::SocketDisconnected,
                                       EventTypes::StreamInputShutdown}));
    EXPECT_EQ(readAll(socket), servicedBeforeReset ? "unread last words" : "last words");
  }
}

TEST_F(TCPSocketTest, InputArrivingInSeveralBlocksIsAnnouncedOnce)
{
  auto listener = listen();
  auto [peer, socket] = rawPeerPair(*listener);
  ASSERT_NE(peer, nullptr);
  ASSERT_NE(socket, nullptr);
  m_recorder.watch(socket->getEventTarget());

  for (uint32_t size : {3u, 6u, 9u}) {
    peer->send("abc");
    ASSERT_TRUE(eventually([&] { return socket->getSize() == size; }));
  }
  // Every announcement was posted before the input landed; a marker posted now arrives after
  // all of them, so the count is complete once the marker is seen.
  m_events.addEvent(Event(EventTypes::ClientConnected, socket->getEventTarget()));
  ASSERT_TRUE(m_recorder.waitFor(socket->getEventTarget(), EventTypes::ClientConnected));
  EXPECT_EQ(m_recorder.count(socket->getEventTarget(), EventTypes::StreamInputReady), 1u);
  EXPECT_EQ(m_recorder.count(socket->getEventTarget(), EventTypes::StreamInputShutdown), 0u);
}

TEST_F(TCPSocketTest, SixteenMebibytesEachWayThroughASlowReaderArriveInOrder)
{
  auto listener = listen();
  auto [client, server] = connectedPair(*listener);
  ASSERT_NE(server, nullptr);

  const size_t size = 16u << 20;
  const std::string up = pattern(size, 1);
  const std::string down = pattern(size, 2);
  // Queued in pieces of uneven size, all at once: the writers never wait.
  for (size_t done = 0; done < size;) {
    const size_t n = std::min<size_t>(size - done, 100'003);
    client->write(up.data() + done, static_cast<uint32_t>(n));
    server->write(down.data() + done, static_cast<uint32_t>(n));
    done += n;
  }

  // Slow readers: small reads with pauses, so both sides' buffers fill up.
  std::string gotUp;
  std::string gotDown;
  char piece[64 * 1024];
  const double deadline = Arch::time() + 120.0;
  while ((gotUp.size() < size || gotDown.size() < size) && Arch::time() < deadline) {
    gotUp.append(piece, server->read(piece, sizeof(piece)));
    gotDown.append(piece, client->read(piece, sizeof(piece)));
    Arch::sleep(0.001);
  }
  ASSERT_EQ(gotUp.size(), size);
  ASSERT_EQ(gotDown.size(), size);
  EXPECT_TRUE(gotUp == up);
  EXPECT_TRUE(gotDown == down);
}

TEST_F(TCPSocketTest, AReaderThatTakesInputOnlyWhenToldGetsEveryByte)
{
  auto listener = listen();
  auto [peer, socket] = rawPeerPair(*listener);
  ASSERT_NE(peer, nullptr);
  ASSERT_NE(socket, nullptr);

  // The reader empties the buffer on each announcement, as the core does, racing the multiplexer
  // that reads on: input landing in a buffer emptied meanwhile must be announced again, or the
  // stream stalls with bytes unread.
  std::mutex mutex;
  std::string got;
  m_events.addHandler(EventTypes::StreamInputReady, socket->getEventTarget(), [&](const Event &) {
    char piece[64 * 1024];
    for (uint32_t n = 0; (n = socket->read(piece, sizeof(piece))) > 0;) {
      std::lock_guard lock(mutex);
      got.append(piece, n);
    }
  });
  const size_t size = 32u << 20;
  const std::string data = pattern(size, 3);
  std::thread sender([&] { peer->send(data); });
  const bool arrived = eventually(
      [&] {
        std::lock_guard lock(mutex);
        return got.size() == size;
      },
      120.0);
  sender.join();
  ASSERT_TRUE(arrived);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(got == data);
}

TEST_F(TCPSocketTest, WriteAfterShutdownOutputReportsAnOutputError)
{
  auto listener = listen();
  auto [client, server] = connectedPair(*listener);
  ASSERT_NE(server, nullptr);

  client->shutdownOutput();
  client->shutdownOutput();
  client->write("late", 4);

  void *target = client->getEventTarget();
  ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::StreamOutputError));
  EXPECT_EQ(m_recorder.count(target, EventTypes::StreamOutputShutdown), 1u);
  // Nothing was queued: the peer sees the end of the stream and no bytes.
  ASSERT_TRUE(m_recorder.waitFor(server->getEventTarget(), EventTypes::StreamInputShutdown));
  EXPECT_EQ(server->getSize(), 0u);
}

TEST_F(TCPSocketTest, ReadWithoutBufferDiscardsAndReadIsBoundedByWhatIsBuffered)
{
  auto listener = listen();
  auto [client, server] = connectedPair(*listener);
  ASSERT_NE(server, nullptr);

  client->write("0123456789", 10);
  ASSERT_TRUE(eventually([&] { return server->getSize() == 10; }));
  EXPECT_EQ(server->read(nullptr, 5), 5u);
  char rest[32] = {};
  EXPECT_EQ(server->read(rest, sizeof(rest)), 5u);
  EXPECT_STREQ(rest, "56789");
  EXPECT_FALSE(server->isReady());
}

TEST_F(TCPSocketTest, ShutdownInputTwiceAnnouncesOnce)
{
  auto listener = listen();
  auto [client, server] = connectedPair(*listener);
  ASSERT_NE(server, nullptr);

  client->shutdownInput();
  client->shutdownInput();
  ASSERT_TRUE(m_recorder.waitFor(client->getEventTarget(), EventTypes::StreamInputShutdown));
  // Let any duplicate arrive before counting.
  client->write("x", 1);
  ASSERT_TRUE(eventually([&] { return server->getSize() == 1; }));
  EXPECT_EQ(m_recorder.count(client->getEventTarget(), EventTypes::StreamInputShutdown), 1u);
}

TEST_F(TCPSocketTest, CloseOfAConnectedSocketReportsDisconnectionOnBothSides)
{
  auto listener = listen();
  auto [client, server] = connectedPair(*listener);
  ASSERT_NE(server, nullptr);

  client->close();
  EXPECT_TRUE(m_recorder.waitFor(client->getEventTarget(), EventTypes::SocketDisconnected));
  // The peer sees the end of its input; with its own output still open it is
  // not yet disconnected.
  EXPECT_TRUE(m_recorder.waitFor(server->getEventTarget(), EventTypes::StreamInputShutdown));
}

TEST_F(TCPSocketTest, FlushWithNothingQueuedReturnsAtOnce)
{
  auto listener = listen();
  auto [client, server] = connectedPair(*listener);
  ASSERT_NE(server, nullptr);
  const double start = Arch::time();
  client->flush();
  EXPECT_LT(Arch::time() - start, 1.0);
}

TEST_F(TCPSocketTest, FlushGivesUpWhenThePeerStopsReading)
{
  auto listener = listen();
  auto [peer, socket] = rawPeerPair(*listener);
  ASSERT_NE(peer, nullptr);
  ASSERT_NE(socket, nullptr);

  // Far more than the kernel's buffers hold; the peer never reads.
  const std::string data(64u << 20, 'x');
  socket->write(data.data(), static_cast<uint32_t>(data.size()));
  const double start = Arch::time();
  socket->flush();
  const double waited = Arch::time() - start;
  EXPECT_GE(waited, TCPSocket::kFlushTimeout - 0.5);
  EXPECT_LT(waited, TCPSocket::kFlushTimeout + 10.0);

  // The output stays queued and keeps flowing once the peer reads.
  EXPECT_EQ(peer->receive(1024), std::string(1024, 'x'));
}

// A socket whose reads fail with an error that is neither a reset nor a
// would-block.
class FailingReadSocket : public TCPSocket
{
public:
  using TCPSocket::TCPSocket;
  // The multiplexer's job calls doRead: it is stopped before this part of the object goes.
  ~FailingReadSocket() override { close(); }
  std::atomic<int> m_reads{0};

protected:
  JobResult doRead() override
  {
    ++m_reads;
    throw ArchNetworkIOException("Input/output error");
  }
};

TEST_F(TCPSocketTest, AReadErrorEndsTheConnectionInsteadOfRepeating)
{
  auto listener = listen();
  auto socket =
      std::make_unique<FailingReadSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
  m_recorder.watch(socket->getEventTarget());
  socket->connect(loopback(listener->port()));
  auto server = acceptNext(*listener);
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(m_recorder.waitFor(socket->getEventTarget(), EventTypes::SocketConnected));

  server->write("data", 4);
  ASSERT_TRUE(m_recorder.waitFor(socket->getEventTarget(), EventTypes::SocketDisconnected));

  // More data would make a socket that stayed registered fail again and again.
  server->write("more", 4);
  server->flush();
  Arch::sleep(0.2);
  EXPECT_EQ(socket->m_reads.load(), 1);
  EXPECT_EQ(m_recorder.count(socket->getEventTarget(), EventTypes::SocketDisconnected), 1u);
}

// A socket whose reads hold the multiplexer's thread until the test lets them go on.
class StallingReadSocket : public TCPSocket
{
public:
  using TCPSocket::TCPSocket;
  // The multiplexer's job calls doRead, which waits on this part of the object: a stalled read is
  // let go and the job stopped before it goes.
  ~StallingReadSocket() override
  {
    release();
    close();
  }

  void release()
  {
    {
      std::lock_guard lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }
  bool waitUntilStalled()
  {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_stalled; });
  }

protected:
  JobResult doRead() override
  {
    std::unique_lock lock(m_mutex);
    m_stalled = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_released; });
    lock.unlock();
    return TCPSocket::doRead();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_stalled = false;
  bool m_released = false;
};

TEST_F(TCPSocketTest, AWriteOnAnIdleConnectionGoesOutWithoutTheMultiplexer)
{
  auto listener = listen();
  auto [peer, socket] = rawPeerPair(*listener);
  ASSERT_NE(peer, nullptr);
  ASSERT_NE(socket, nullptr);

  // Another connection keeps the multiplexer's thread inside one of its jobs.
  auto stalling =
      std::make_unique<StallingReadSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
  m_recorder.watch(stalling->getEventTarget());
  stalling->connect(loopback(listener->port()));
  auto stallingServer = acceptNext(*listener, 2);
  ASSERT_NE(stallingServer, nullptr);
  ASSERT_TRUE(m_recorder.waitFor(stalling->getEventTarget(), EventTypes::SocketConnected));
  stallingServer->write("x", 1);
  ASSERT_TRUE(stalling->waitUntilStalled());

  // Nothing was queued on the idle connection, so the bytes go out on the writer's thread; a write
  // left to the multiplexer would not return before its pass ends.
  auto written = std::async(std::launch::async, [&] { socket->write("now", 3); });
  const bool returned = written.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned);
  if (returned) {
    EXPECT_EQ(peer->receive(3), "now");
  }
  stalling->release();
  written.wait();
  EXPECT_EQ(socket->getOutputSize(), 0u);
}

TEST_F(TCPSocketTest, AClientThatResetsRightAfterConnectingDoesNotStopTheListener)
{
  auto listener = listen();
  for (int i = 0; i < 3; ++i) {
    auto rude = RawPeer::connectTo(listener->port());
    ASSERT_NE(rude, nullptr);
    rude->reset();
    // Whatever the platform makes of the reset connection, accepting it must
    // not end listening.
    auto lost = acceptNext(*listener, static_cast<size_t>(i) + 1);
    lost.reset();
  }

  auto polite = RawPeer::connectTo(listener->port());
  ASSERT_NE(polite, nullptr);
  ASSERT_TRUE(eventually(
      [&] { return m_recorder.count(listener->getEventTarget(), EventTypes::ListenSocketConnecting) >= 4; }));
  auto socket = listener->accept();
  ASSERT_NE(socket, nullptr);
  expectReceives(*socket, *polite, "ok");
}

TEST_F(TCPSocketTest, AnAcceptThatFailsKeepsTheListenerAccepting)
{
  auto listener = listen();
  auto peer = RawPeer::connectTo(listener->port());
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(m_recorder.waitFor(listener->getEventTarget(), EventTypes::ListenSocketConnecting));

  // For one accept the listening descriptor is a socket that does not listen: the platform accept
  // fails before any socket exists, as it does for a reset connection or a lack of descriptors.
  const int fd = listener->getSocket()->m_fd;
  const int saved = dup(fd);
  const int notListening = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(dup2(notListening, fd), 0);
  ::close(notListening);
  auto none = listener->accept();
  ASSERT_GE(dup2(saved, fd), 0);
  ::close(saved);
  EXPECT_EQ(none, nullptr);

  // The connection still waits and is reported again.
  ASSERT_TRUE(m_recorder.waitFor(listener->getEventTarget(), EventTypes::ListenSocketConnecting, 2));
  auto socket = listener->accept();
  ASSERT_NE(socket, nullptr);
  expectReceives(*socket, *peer, "hi");
}

TEST_F(TCPSocketTest, APendingConnectionIsReportedOnceUntilAccepted)
{
  auto listener = listen();
  auto first = RawPeer::connectTo(listener->port());
  auto second = RawPeer::connectTo(listener->port());
  ASSERT_TRUE(m_recorder.waitFor(listener->getEventTarget(), EventTypes::ListenSocketConnecting));
  // Give a wrongly repeated report time to arrive.
  Arch::sleep(0.2);
  EXPECT_EQ(m_recorder.count(listener->getEventTarget(), EventTypes::ListenSocketConnecting), 1u);
  auto a = listener->accept();
  EXPECT_NE(a, nullptr);
  EXPECT_TRUE(m_recorder.waitFor(listener->getEventTarget(), EventTypes::ListenSocketConnecting, 2));
}

TEST_F(TCPSocketTest, AnAddressInUseGivesItsException)
{
  auto listener = listen();
  TCPListenSocket second(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
  EXPECT_THROW(second.bind(loopback(listener->port())), SocketAddressInUseException);

  TCPSocket data(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
  EXPECT_THROW(data.bind(loopback(listener->port())), SocketAddressInUseException);
}

TEST_F(TCPSocketTest, ClosingAListeningSocketTwiceThrowsAlreadyClosed)
{
  auto listener = listen();
  listener->close();
  EXPECT_THROW(listener->close(), IOClosedException);
}

TEST_F(TCPSocketTest, AFailingListeningSocketIsReportedWithoutStallingOtherSockets)
{
  auto listener = listen();
  auto other = listen();
  // The listening descriptor is swapped for a pipe end without a reader, which
  // polls as an error.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ::close(ends[0]);
  ASSERT_GE(dup2(ends[1], listener->getSocket()->m_fd), 0);
  ::close(ends[1]);

  // Activity elsewhere ends the current poll; the next one sees the error.
  auto peer = RawPeer::connectTo(other->port());
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(m_recorder.waitFor(listener->getEventTarget(), EventTypes::SocketDisconnected));

  // The multiplexer keeps serving the other sockets.
  auto socket = acceptNext(*other);
  ASSERT_NE(socket, nullptr);
  expectReceives(*socket, *peer, "alive");
  listener->close();
}

TEST_F(TCPSocketTest, HundredsOfConnectionsComeAndGoUnderTraffic)
{
  auto listener = listen();
  auto [client, server] = connectedPair(*listener);
  ASSERT_NE(server, nullptr);

  // A long-lived connection carries traffic all the while.
  const std::string stream = pattern(8u << 20, 3);
  size_t sent = 0;
  std::string received;
  auto pump = [&] {
    if (sent < stream.size()) {
      const size_t n = std::min<size_t>(stream.size() - sent, 32 * 1024);
      client->write(stream.data() + sent, static_cast<uint32_t>(n));
      sent += n;
    }
    received += readAll(*server);
  };

  const int rounds = 300;
  for (int i = 0; i < rounds; ++i) {
    pump();
    auto shortClient =
        std::make_unique<TCPSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet);
    shortClient->connect(loopback(listener->port()));
    auto shortServer = acceptNext(*listener, static_cast<size_t>(i) + 2);
    ASSERT_NE(shortServer, nullptr) << "round " << i;
    switch (i % 4) {
    case 0: // the server side goes away with unread input
      shortClient->write("abandoned", 9);
      shortServer.reset();
      break;
    case 1: // the client goes away at once
      shortClient.reset();
      shortServer->write("late", 4);
      break;
    case 2: // both sides talk and close while bytes are in flight
      shortClient->write(stream.data(), 100000);
      shortServer->write(stream.data(), 100000);
      shortClient->close();
      shortServer->close();
      break;
    default: // orderly ends of both outputs
      shortServer->write("bye", 3);
      shortClient->shutdownOutput();
      shortServer->shutdownOutput();
      break;
    }
  }

  while (sent < stream.size()) {
    pump();
  }
  ASSERT_TRUE(eventually([&] {
    received += readAll(*server);
    return received.size() >= stream.size();
  }));
  EXPECT_TRUE(received == stream);
}

TEST_F(TCPSocketTest, AnAcceptedSocketIsServicedOnlyOnceItIsComplete)
{
  HandAcceptor acceptor;
  auto peer = acceptor.connectPeer();
  ASSERT_NE(peer, nullptr);
  peer->send("early");
  ArchSocket handle = acceptor.accept();
  ASSERT_NE(handle, nullptr);

  TCPSocket socket(&m_events, &m_multiplexer, handle);
  m_recorder.watch(socket.getEventTarget());
  // Nothing runs for the socket while whoever builds it has not finished.
  Arch::sleep(0.2);
  EXPECT_EQ(socket.getSize(), 0u);
  EXPECT_EQ(m_recorder.count(socket.getEventTarget(), EventTypes::StreamInputReady), 0u);

  socket.startServicing();
  ASSERT_TRUE(m_recorder.waitFor(socket.getEventTarget(), EventTypes::StreamInputReady));
  EXPECT_EQ(readAll(socket), "early");
}
