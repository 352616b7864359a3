// A server core under peers that misbehave on purpose, from plain sockets on loopback: peers
// that close (or reset) before answering the hello, idle connections that hold every handshake slot,
// and a client that keeps its link alive but stops reading. A well-behaved client is served at
// once all the same, and what the server keeps for the stalled client stays bounded.
#include "server/ClientListener.h"
#include "support/CoreProcess.h"
#include "support/LoopbackPort.h"
#include "support/QtApplication.h"
#include "support/WireClient.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>

using wire::u16;

namespace {

constexpr const char *kDialect = "Quillet";

class HostilePeersTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ensureQtApplication("tolvane_e2e_tests");
    m_port = freeLoopbackPort();
    ASSERT_NE(m_port, 0);
    ASSERT_TRUE(m_core.write("server.conf", "section: links\ns:\n  right = stalled\n  left = laptop\n"
                                            "stalled:\n  left = s\nlaptop:\n  right = s\nend\n"));
    ASSERT_TRUE(m_core.write(
        "settings.conf", "[core]\ncomputerName=s\ninterface=127.0.0.1\nport=" + QByteArray::number(m_port) +
                             "\n[security]\ntlsEnabled=false\n[server]\nexternalConfig=true\n"
                             "externalConfigFile=" +
                             m_core.path("server.conf").toUtf8() +
                             "\n[computer_s]\nname=s\n[computer_laptop]\nname=laptop\n"
                             "[computer_stalled]\nname=stalled\n[log]\nlevel=DEBUG\n"));
  }

  void startServer(unsigned features = CoreProcess::Ipc)
  {
    ASSERT_TRUE(m_core.start("server", features)) << m_core.output();
    ASSERT_TRUE(m_core.waitForReport("connectionState=Listening")) << m_core.output();
  }

  // The next packet from the server that is no keep-alive, waiting at most the time given;
  // "<none>" when none came.
  static std::string packet(WireClient &client, int timeoutMs = 10000)
  {
    QElapsedTimer timer;
    timer.start();
    std::string body;
    while (timer.elapsed() < timeoutMs) {
      if (client.tryReadPacket(body)) {
        if (body != "CALV") {
          return body;
        }
        continue;
      }
      QThread::msleep(2);
    }
    return "<none>";
  }

  // Answers the hello as a 1.6 client and sends a 1280 x 800 screen; true once accepted.
  static bool handshake(WireClient &client, const std::string &name)
  {
    if (packet(client) != std::string(kDialect) + u16(1) + u16(8)) {
      return false;
    }
    client.sendPacket(wire::helloReply(kDialect, 1, 6, name));
    if (packet(client) != "QINF") {
      return false;
    }
    client.sendPacket(wire::info(0, 0, 1280, 800, 640, 400));
    return packet(client) == "CIAK";
  }

  std::size_t count(const std::string &text) { return m_core.outputCount(text); }

  int m_port = 0;
  CoreProcess m_core{QStringLiteral(TOLVANE_CORE_PATH)};
};

// Sixteen peers connect and go again before they answer the hello, half of them with a reset:
// the server notices each at once (long before the handshake's time limit) and frees its slot,
// so none is evicted for the next one and a real client is served at once.
TEST_F(HostilePeersTest, PeersThatCloseBeforeTheHelloLeaveNoSlotHeld)
{
  startServer();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 16; ++i) {
      WireClient peer(m_port);
      if (i % 2 == 1) {
        const linger reset{1, 0};
        ::setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
      }
    }
    // Each goes one of three ways: its end is read, writing the hello to it fails, or (gone
    // before it could be accepted) the accept fails.
    const std::size_t expected = 16u * static_cast<std::size_t>(round + 1);
    QElapsedTimer timer;
    timer.start();
    const auto gone = [this] {
      return count("new client disconnected") + count("error communicating with new client") +
             count("error accepting connection");
    };
    while (gone() < expected && timer.elapsed() < 10000) {
      QThread::msleep(20);
    }
    EXPECT_EQ(gone(), expected) << "every close is noticed well before the handshake's time limit\n"
                                << m_core.output();
  }
  EXPECT_EQ(count("too many connections in their handshake"), 0u) << "a closed peer still held a slot\n"
                                                                  << m_core.output();

  QElapsedTimer served;
  served.start();
  WireClient laptop(m_port);
  ASSERT_TRUE(handshake(laptop, "laptop")) << m_core.output();
  EXPECT_TRUE(m_core.waitForReport("connectionState=Connected")) << m_core.output();
  EXPECT_LT(served.elapsed(), 5000) << "served at once";
}

// Connections that never answer fill every handshake slot, four from each of many other computers
// (addresses of the loopback range), and stay open: once they have stalled, a client from yet
// another address is served at once, the longest stalled of them making room for it.
TEST_F(HostilePeersTest, IdleConnectionsDoNotKeepAClientFromAnotherAddressOut)
{
  startServer();
  std::vector<std::unique_ptr<WireClient>> idle;
  for (std::size_t i = 0; i < ClientListener::kMaxPendingHandshakes; ++i) {
    const std::size_t computer = i / ClientListener::kMaxPendingPerAddress;
    const std::string source =
        "127.0." + std::to_string(3 + computer / 250) + "." + std::to_string(1 + computer % 250);
    idle.push_back(std::make_unique<WireClient>(m_port, source.c_str()));
    // Greeted, and so holding a slot of its own.
    ASSERT_EQ(packet(*idle.back()), std::string(kDialect) + u16(1) + u16(8)) << i << "\n" << m_core.output();
  }
  EXPECT_EQ(count("too many connections in their handshake"), 0u) << m_core.output();
  QThread::msleep(static_cast<unsigned long>(ClientListener::kStallGrace * 1000) + 200);

  QElapsedTimer served;
  served.start();
  WireClient laptop(m_port, "127.0.0.2");
  ASSERT_TRUE(handshake(laptop, "laptop")) << m_core.output();
  EXPECT_TRUE(m_core.waitForReport("connectionState=Connected")) << m_core.output();
  EXPECT_LT(served.elapsed(), 5000) << "served at once, not after the idle ones timed out";
  EXPECT_EQ(count("too many connections in their handshake, closing the longest stalled from 127.0.3.1\n"),
            1u)
      << m_core.output();
  EXPECT_TRUE(idle.front()->isClosed()) << "the oldest of them made room";
  int open = 0;
  for (auto &peer : idle) {
    open += peer->isClosed() ? 0 : 1;
  }
  EXPECT_EQ(open, static_cast<int>(ClientListener::kMaxPendingHandshakes) - 1)
      << "only the one evicted connection was closed";
}

// The largest count of bytes the server said were waiting for the client (when it held a
// clipboard back or dropped the client), and how many times it said so.
std::pair<long long, int> queuedBytesReported(const std::string &output, const std::string &client)
{
  const QRegularExpression said(
      QStringLiteral(
          "client \"%1\" (has not taken what was sent \\((\\d+) bytes waiting\\)|is not taking what "
          "is sent, (\\d+) bytes queued)")
          .arg(QString::fromStdString(client)));
  long long largest = 0;
  int times = 0;
  QRegularExpressionMatchIterator it = said.globalMatch(QString::fromStdString(output));
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const QString bytes = match.captured(2).isEmpty() ? match.captured(3) : match.captured(2);
    largest = std::max(largest, bytes.toLongLong());
    ++times;
  }
  return {largest, times};
}

// A client that keeps its link alive but reads nothing, visited again and again with a fresh
// clipboard each time: what waits for it stays bounded (clipboards are held back, and in the end
// the client is dropped), while another client is visited and served all along.
TEST_F(HostilePeersTest, AStalledClientsQueueStaysBoundedWhileAnotherIsServed)
{
  constexpr int kVisits = 8;
  constexpr int kClipboardSize = 512 * 1024;
  constexpr double kVisit = 0.75;
  constexpr double kStart = 2.5;
  QByteArray scenario = "{\"display\": 1, \"x\": 0, \"y\": 0, \"width\": 1920, \"height\": 1080, "
                        "\"main\": true}\n{\"startAfterTap\": true}\n";
  for (int visit = 0; visit < kVisits; ++visit) {
    const auto at = [visit](double offset) {
      return QByteArray::number(kStart + visit * kVisit + offset, 'f', 2);
    };
    // A fresh clipboard, then over to the stalled client and back, then over to the laptop and back
    // (each move crosses one edge from the middle of the server's display or 420 px inside it).
    scenario += "{\"at\": " + at(0.0) + ", \"clipboard\": \"" +
                QByteArray(kClipboardSize, char('a' + visit % 26)) + "\"}\n";
    scenario += "{\"at\": " + at(0.1) + ", \"move\": [1500, 0]}\n";
    scenario += "{\"at\": " + at(0.2) + ", \"move\": [-1500, 0]}\n";
    scenario += "{\"at\": " + at(0.3) + ", \"move\": [-1500, 0]}\n";
    scenario += "{\"at\": " + at(0.4) + ", \"move\": [1500, 0]}\n";
  }
  // A core slowed down by the clipboards (under a sanitizer each one costs it a second) takes the
  // moves queued meanwhile as one, and one motion crosses one edge only: two rounds' moves to the
  // left taken together bring the pointer back from the stalled client but not on to the laptop.
  // Two last moves to the left, a second apart, end on the laptop whatever became of the rounds.
  for (const double offset : {0.5, 1.5}) {
    scenario += "{\"at\": " + QByteArray::number(kStart + kVisits * kVisit + offset, 'f', 2) +
                ", \"move\": [-3000, 0]}\n";
  }
  ASSERT_TRUE(m_core.write("scenario.jsonl", scenario));
  startServer(CoreProcess::Ipc | CoreProcess::Scenario);

  // A small receive window, so that the kernel's buffers hold little of what the server sends.
  WireClient stalled(m_port, nullptr, 4096);
  ASSERT_TRUE(handshake(stalled, "stalled")) << m_core.output();
  WireClient laptop(m_port);
  ASSERT_TRUE(handshake(laptop, "laptop")) << m_core.output();
  ASSERT_TRUE(m_core.waitForOutput("started server")) << m_core.output();

  // From here the stalled client only sends keep-alives; the laptop reads and answers.
  int laptopEntries = 0;
  QElapsedTimer timer;
  timer.start();
  qint64 lastKeepAlive = -1000;
  // The scripted visits take their time, and a busy core (or one under a sanitizer, where each
  // clipboard costs a second) may take far longer to reach the laptop's.
  const auto visitsOver = [&] {
    return timer.elapsed() >= (kStart + kVisits * kVisit + 2.5) * 1000 &&
           (laptopEntries > 0 || timer.elapsed() >= 60 * 1000);
  };
  while (!visitsOver()) {
    std::string body;
    while (laptop.tryReadPacket(body)) {
      laptopEntries += body.compare(0, 4, "CINN") == 0 ? 1 : 0;
    }
    if (timer.elapsed() - lastKeepAlive > 1000) {
      lastKeepAlive = timer.elapsed();
      if (!stalled.isClosed()) {
        stalled.sendPacket("CALV");
      }
      laptop.sendPacket("CALV");
      m_core.output(); // what the core prints is taken as it goes
    }
    QThread::msleep(5);
  }

  // On a busy machine the core may take the scripted motion in fewer, larger steps: the laptop is
  // visited, though not necessarily on every round.
  EXPECT_GT(laptopEntries, 0) << "the laptop is served too\n" << m_core.output();
  // Unbounded, every visit would have queued another clipboard: 4 MiB in all. What waited was
  // never more than the limit (1 MiB) and the one clipboard sent while under it.
  const auto [largest, times] = queuedBytesReported(m_core.output(), "stalled");
  EXPECT_GT(times, 0) << m_core.output();
  EXPECT_GT(largest, 1024 * 1024) << m_core.output();
  EXPECT_LT(largest, 1024 * 1024 + kClipboardSize + 64 * 1024) << m_core.output();
  EXPECT_TRUE(m_core.stop()) << m_core.output();
}

} // namespace
