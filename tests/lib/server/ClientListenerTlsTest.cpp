// The listener at the encrypted level: the hello is written only once the
// TLS accept is done, and a connection whose TLS accept fails is closed
// without a handshake, and a client in its TLS accept outlasts connections
// that stall. The client is a bare OpenSSL client that accepts any server
// certificate.
#include "ListenerHarness.h"

#include "net/PrivateFile.h"
#include "net/SecureUtils.h"
#include "settings/Settings.h"
#include "support/TemporarySettings.h"

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace {

using wire::u16;

class TlsClient
{
public:
  explicit TlsClient(int port, const char *source = nullptr) : m_plain(port, source)
  {
    m_context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
    m_ssl = SSL_new(m_context);
    SSL_set_fd(m_ssl, m_plain.fd());
    SSL_set_connect_state(m_ssl);
  }
  ~TlsClient()
  {
    SSL_free(m_ssl);
    SSL_CTX_free(m_context);
  }

  // One step of the TLS handshake; true once it is done.
  bool handshake() { return SSL_do_handshake(m_ssl) == 1; }

  void sendPacket(const std::string &body)
  {
    const std::string bytes = WireClient::packet(body);
    ASSERT_EQ(SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  }

  bool tryReadPacket(std::string &body)
  {
    char buffer[4096];
    for (int n; (n = SSL_read(m_ssl, buffer, sizeof(buffer))) > 0;) {
      m_input.append(buffer, static_cast<std::size_t>(n));
    }
    ERR_clear_error();
    if (m_input.size() < 4) {
      return false;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(m_input.data());
    const std::size_t length = (std::size_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    if (m_input.size() < 4 + length) {
      return false;
    }
    body = m_input.substr(4, length);
    m_input.erase(0, 4 + length);
    return true;
  }

  WireClient &plain() { return m_plain; }

private:
  WireClient m_plain;
  SSL_CTX *m_context = nullptr;
  SSL *m_ssl = nullptr;
  std::string m_input;
};

class ClientListenerTlsTest : public ListenerHarness
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_server_tests");
    ASSERT_TRUE(brimlock::makePrivateDir(path("tls")));
    brimlock::generatePemSelfSignedCert(path("tls/tolvane.pem"), 2048);
    Settings::setValue(Settings::Security::Certificate, path("tls/tolvane.pem"));
    startListener(m_timeScale, SecurityLevel::Encrypted);
  }

  void TearDown() override { m_settings.tearDown(); }

  QString path(const QString &relative) const { return m_settings.path(relative); }

  // Ends the TLS handshake, then answers the hello as a 1.7 client of the name and sends the
  // screen information: the server's packets are the hello, "QINF" and "CIAK".
  void completeHandshake(TlsClient &client, const std::string &name)
  {
    ASSERT_TRUE(runUntil([&] { return client.handshake(); }));
    std::string body;
    ASSERT_TRUE(runUntil([&] { return client.tryReadPacket(body); }));
    EXPECT_EQ(body, std::string(kDialectQuillet) + u16(1) + u16(8));
    client.sendPacket(wire::helloReply(kDialectQuillet, 1, 7, name));
    ASSERT_TRUE(runUntil([&] { return client.tryReadPacket(body); }));
    EXPECT_EQ(body, "QINF");
    client.sendPacket(wire::info(0, 0, 100, 100, 1, 1));
    ASSERT_TRUE(runUntil([&] { return client.tryReadPacket(body); }));
    EXPECT_EQ(body, "CIAK");
  }

  TemporarySettings m_settings;
  // How much longer than asked for the listener's timers run.
  double m_timeScale = 1.0;
};

TEST_F(ClientListenerTlsTest, TheHelloFollowsTheTlsAcceptAndTheHandshakeRunsOverTls)
{
  TlsClient client(m_port);
  // Before the TLS handshake nothing is written in the clear.
  runFor(0.2);
  EXPECT_TRUE(client.plain().pending().empty());
  completeHandshake(client, "secure");
  ASSERT_TRUE(runUntil([&] { return m_acceptedEvents == 1; }));
  std::unique_ptr<ClientProxy> proxy(m_listener->getNextClient());
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->getName(), "secure");
}

TEST_F(ClientListenerTlsTest, AFailedTlsAcceptClosesTheConnectionWithoutAHello)
{
  WireClient client(m_port);
  client.sendRaw("not a TLS client hello at all, just text\r\n\r\n");
  EXPECT_TRUE(expectClosed(client));
  EXPECT_TRUE(m_log.contains("disconnected client before accept"));
}

// A client in the middle of its TLS handshake outlasts connections that hold their slots without
// making progress, however many come after it and however far those got: connections that sent
// nothing, and connections that finished their TLS handshake and then fell silent. Over the limit
// the server closes the one that has gone the longest without a step, never one that made a step
// (here: arrived) within the grace.
class StallingPeersTlsTest : public ClientListenerTlsTest, public ::testing::WithParamInterface<bool>
{
protected:
  // Filling every slot may take longer than the TLS accept's time limit on a busy machine: the
  // limit is stretched, the grace (kept by the clock) is not.
  StallingPeersTlsTest() { m_timeScale = 10.0; }

  bool finishTls() const { return GetParam(); }
};

TEST_P(StallingPeersTlsTest, AClientInItsTlsHandshakeOutlastsConnectionsThatStall)
{
  // Every slot taken, from many addresses, three at a time (as many as the listen queue takes).
  const auto accepting = [&] { return m_log.linesWith("opening new socket").size(); };
  std::vector<std::unique_ptr<TlsClient>> stalled;
  while (stalled.size() < ClientListener::kMaxPendingHandshakes) {
    const qsizetype before = accepting();
    const std::size_t batch =
        std::min<std::size_t>(3, ClientListener::kMaxPendingHandshakes - stalled.size());
    for (std::size_t i = 0; i < batch; ++i) {
      const std::string source = "127.0.1." + std::to_string(1 + stalled.size() / 3);
      stalled.push_back(std::make_unique<TlsClient>(m_port, source.c_str()));
    }
    ASSERT_TRUE(runUntil([&] { return accepting() >= before + static_cast<qsizetype>(batch); }))
        << stalled.size();
    for (std::size_t i = stalled.size() - batch; finishTls() && i < stalled.size(); ++i) {
      ASSERT_TRUE(runUntil([&] { return stalled[i]->handshake(); })) << i;
    }
  }
  runFor(ClientListener::kStallGrace + 0.1);

  TlsClient client(m_port, "127.0.0.1");
  // Its first message is out, and the server has answered it: the server has read it.
  EXPECT_FALSE(client.handshake());
  ASSERT_TRUE(runUntil([&] {
    pollfd answer{client.plain().fd(), POLLIN, 0};
    return ::poll(&answer, 1, 0) > 0;
  }));
  // Newcomers from other addresses, each taken before the next comes.
  std::vector<std::unique_ptr<WireClient>> newcomers;
  for (int i = 0; i < 32; ++i) {
    const qsizetype before = accepting();
    newcomers.push_back(std::make_unique<WireClient>(m_port, ("127.0.2." + std::to_string(1 + i)).c_str()));
    ASSERT_TRUE(runUntil([&] { return accepting() > before; })) << i;
  }
  // The client and each newcomer closed one of the stalled connections, the oldest first.
  const auto closed = [&] {
    std::size_t count = 0;
    for (const auto &peer : stalled) {
      count += peer->plain().isClosed() ? 1 : 0;
    }
    return count;
  };
  ASSERT_TRUE(runUntil([&] { return closed() == 33; })) << closed();
  for (std::size_t i = 0; i < stalled.size(); ++i) {
    EXPECT_EQ(stalled[i]->plain().isClosed(), i < 33) << i;
  }
  for (const auto &newcomer : newcomers) {
    EXPECT_FALSE(newcomer->isClosed());
  }

  completeHandshake(client, "busy");
}

INSTANTIATE_TEST_SUITE_P(IdleAndTlsFinished, StallingPeersTlsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "TlsFinishedThenSilent" : "Idle";
                         });

} // namespace
