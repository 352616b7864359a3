// The listener at the encrypted level: the hello is written only once the
// TLS accept is done, and a connection whose TLS accept fails is closed
// without a handshake. The client is a bare OpenSSL client that accepts any
// server certificate.
#include "ListenerHarness.h"

#include "net/PrivateFile.h"
#include "net/SecureUtils.h"
#include "settings/Settings.h"
#include "support/TemporarySettings.h"


#include <openssl/err.h>
#include <openssl/ssl.h>

namespace {

using wire::u16;

class TlsClient
{
public:
  explicit TlsClient(int port) : m_plain(port)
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
    startListener(1.0, SecurityLevel::Encrypted);
  }

  void TearDown() override { m_settings.tearDown(); }

  QString path(const QString &relative) const { return m_settings.path(relative); }

  TemporarySettings m_settings;
};

TEST_F(ClientListenerTlsTest, TheHelloFollowsTheTlsAcceptAndTheHandshakeRunsOverTls)
{
  TlsClient client(m_port);
  // Before the TLS handshake nothing is written in the clear.
  runFor(0.2);
  EXPECT_TRUE(client.plain().pending().empty());
  ASSERT_TRUE(runUntil([&] { return client.handshake(); }));
  std::string body;
  ASSERT_TRUE(runUntil([&] { return client.tryReadPacket(body); }));
  EXPECT_EQ(body, std::string(kDialectQuillet) + u16(1) + u16(8));
  client.sendPacket(wire::helloReply(kDialectQuillet, 1, 7, "secure"));
  ASSERT_TRUE(runUntil([&] { return client.tryReadPacket(body); }));
  EXPECT_EQ(body, "QINF");
  client.sendPacket(wire::info(0, 0, 100, 100, 1, 1));
  ASSERT_TRUE(runUntil([&] { return client.tryReadPacket(body); }));
  EXPECT_EQ(body, "CIAK");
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

} // namespace
