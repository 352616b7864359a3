// A client core that the server enters and leaves tens of thousands of times keeps its memory
// flat: nothing it or its simulated Mac keeps grows with the visits, whether a record of the Mac
// was asked for (then it is written out as it goes) or not. The test is the server, on a plain
// socket; the client's resident size is read from the system.
#include "support/CoreProcess.h"
#include "support/QtApplication.h"
#include "support/WireClient.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

using wire::u16;
using wire::u32;

namespace {

// The server end of one client's link: listens on a free loopback port, takes one connection and
// sends and reads whole packets, every wait bounded.
class ScriptedServer
{
public:
  ScriptedServer() : m_listener(::socket(AF_INET, SOCK_STREAM, 0))
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
        ::listen(m_listener, 1) == 0 &&
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
      m_port = ntohs(address.sin_port);
    }
  }
  ScriptedServer(const ScriptedServer &) = delete;
  ScriptedServer &operator=(const ScriptedServer &) = delete;
  ~ScriptedServer()
  {
    if (m_link >= 0) {
      ::close(m_link);
    }
    ::close(m_listener);
  }

  int port() const { return m_port; }

  bool accept()
  {
    pollfd waiting{m_listener, POLLIN, 0};
    if (::poll(&waiting, 1, 30000) <= 0) {
      return false;
    }
    m_link = ::accept(m_listener, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(m_link, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return m_link >= 0;
  }

  bool send(const std::string &bytes)
  {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(m_link, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) {
        return false;
      }
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The body of the next packet that starts with the code, others skipped; empty when none came
  // within 60 s or the link ended.
  std::string expect(const std::string &code)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      while (m_input.size() >= 4) {
        const auto *b = reinterpret_cast<const unsigned char *>(m_input.data());
        const std::size_t length = (std::size_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        if (m_input.size() < 4 + length) {
          break;
        }
        const std::string body = m_input.substr(4, length);
        m_input.erase(0, 4 + length);
        if (body.compare(0, code.size(), code) == 0) {
          return body;
        }
      }
      pollfd waiting{m_link, POLLIN, 0};
      if (::poll(&waiting, 1, 1000) <= 0) {
        continue;
      }
      char buffer[65536];
      const ssize_t n = ::recv(m_link, buffer, sizeof(buffer), 0);
      if (n <= 0) {
        return {};
      }
      m_input.append(buffer, static_cast<std::size_t>(n));
    }
    return {};
  }

private:
  int m_listener;
  int m_link = -1;
  int m_port = 0;
  std::string m_input;
};

std::string packet(const std::string &body)
{
  return u32(static_cast<std::uint32_t>(body.size())) + body;
}

// The process's resident size in KiB, 0 when it cannot be read.
long residentKiB(qint64 pid)
{
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) {
    return 0;
  }
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("VmRSS:\\s*(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toLong() : 0;
}

class ClientVisitsMemoryTest : public ::testing::TestWithParam<bool>
{
protected:
  // The client logs errors only: what it prints is taken at the end, and a line for every visit
  // would fill the pipe long before.
  void SetUp() override
  {
    ensureQtApplication("tolvane_e2e_tests");
    ASSERT_NE(m_server.port(), 0);
    ASSERT_TRUE(m_client.write("settings.conf", "[core]\ncomputerName=laptop\n[security]\ntlsEnabled=false\n"
                                                "[client]\nremoteHost=127.0.0.1:" +
                                                    QByteArray::number(m_server.port()) +
                                                    "\n[log]\nlevel=ERROR\n"));
    ASSERT_TRUE(m_client.write("scenario.jsonl", ""));
#if defined(__SANITIZE_ADDRESS__)
    // Freed memory would be held back for reuse checks, and the resident size grow by it.
    m_client.setEnvironment("ASAN_OPTIONS", "quarantine_size_mb=0");
#endif
  }

  bool recorded() const
  {
    return GetParam();
  }

  // The server enters the client and leaves it the given number of times, a thousand at a time,
  // each time asking for its screen information: once that has come, the client has handled the
  // visits. With a record, the next thousand come once the record shows the cursor hidden at
  // each leave so far, as a person's visits would leave its writer the time to keep up.
  bool visit(int times)
  {
    for (int done = 0; done < times; done += 1000) {
      std::string bytes;
      for (int i = 0; i < 1000; ++i) {
        bytes += packet("CINN" + u16(100 + i % 500) + u16(100) +
                        u32(static_cast<std::uint32_t>(++m_sequence)) + u16(0));
        bytes += packet("COUT");
      }
      bytes += packet("CALV");
      bytes += packet("QINF");
      if (!m_server.send(bytes) || m_server.expect("DINF").empty()) {
        return false;
      }
      if (recorded() && !waitForRecordedHides(m_sequence)) {
        return false;
      }
    }
    return true;
  }

  // Reads the record file on from where it stopped last and counts the hidden cursors, until
  // there are at least that many.
  bool waitForRecordedHides(std::size_t count)
  {
    QFile record(m_client.path("record.jsonl"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (record.isOpen() || record.open(QIODevice::ReadOnly)) {
        record.seek(m_recordRead);
        const QByteArray more = record.readAll();
        // Whole lines only: the last one may still be half written.
        const qsizetype end = more.lastIndexOf('\n') + 1;
        m_hides += static_cast<std::size_t>(more.left(end).count("\"event\":\"hideCursor\""));
        m_recordRead += end;
        if (m_hides >= count) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  ScriptedServer m_server;
  CoreProcess m_client{QStringLiteral(TOLVANE_CORE_PATH)};
  std::uint32_t m_sequence = 0;
  qint64 m_recordRead = 0;
  std::size_t m_hides = 0;
};

TEST_P(ClientVisitsMemoryTest, ManyVisitsLeaveTheResidentSizeFlat)
{
  ASSERT_TRUE(
      m_client.start("client", recorded() ? CoreProcess::Ipc | CoreProcess::Scenario : CoreProcess::Ipc))
      << m_client.output();
  ASSERT_TRUE(m_server.accept());
  ASSERT_TRUE(m_server.send(packet("Quillet" + u16(1) + u16(8))));
  ASSERT_FALSE(m_server.expect("Quillet").empty()) << m_client.output();
  // The options end the handshake (none are set).
  ASSERT_TRUE(m_server.send(packet("DSOP" + u32(0))));
  ASSERT_TRUE(m_client.waitForReport("connectionState=Connected")) << m_client.output();

  // Whatever the first visits bring into use (buffers, caches) is there before the measure.
  ASSERT_TRUE(visit(5000)) << m_client.output();
  const long before = residentKiB(m_client.pid());
  ASSERT_GT(before, 0);
  constexpr int kVisits = 40000;
  ASSERT_TRUE(visit(kVisits)) << m_client.output();
  const long after = residentKiB(m_client.pid());
  std::printf("%s: resident %ld KiB after the first 5000 visits, %ld KiB after %d more\n",
              recorded() ? "with a record file" : "without a record", before, after, kVisits);
  // Kept in memory, the record of the cursor alone grew by about half a KiB a visit: 20 MiB here.
  EXPECT_LT(after - before, 4 * 1024) << "the client's memory grows with the visits";
  EXPECT_TRUE(m_client.stop()) << m_client.output();
}

INSTANTIATE_TEST_SUITE_P(RecordOrNot, ClientVisitsMemoryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "WithARecordFile" : "WithoutARecord";
                         });

} // namespace
