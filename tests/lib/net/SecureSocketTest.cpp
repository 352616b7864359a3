#include "TlsTestSupport.h"

#include "net/TCPSocketFactory.h"
#include "support/RunCommand.h"
#include "support/SettingsTlsPaths.h"

#include <QFile>

#include <algorithm>
#include <string>

namespace {

using brimlock::EventTypes;
using Types = std::vector<EventTypes>;

const QString kPeerFingerprint = QStringLiteral("peerFingerprint");
const QString kSecureSocket = QStringLiteral("secureSocket");

enum class ServerEnd { Plain, Accepted, Failed };

struct MatrixCase
{
  const char *name;
  SecurityLevel server;
  bool clientTls;
  Trust trust;
  bool clientSecure;     // SocketSecureConnected on the client
  ServerEnd serverEnd;   // what the accepted socket reports
  int peerFingerprints;  // "peerFingerprint" messages (one per side that checks)
  QStringList logged;    // lines that must be in the log
  QStringList notLogged; // lines that must not
  friend void PrintTo(const MatrixCase &c, std::ostream *os) { *os << c.name; }
};

const QString kNoMatch = QStringLiteral("WARNING: fingerprint does not match trusted fingerprint");
const QString kMatch = QStringLiteral("DEBUG: fingerprint matches trusted fingerprint");
const QString kServerRefused = QStringLiteral("ERROR: failed to verify server certificate fingerprint");
const QString kNoOpen = QStringLiteral("failed to open trusted fingerprints file");

class SecureSocketMatrixTest : public TlsTest, public ::testing::WithParamInterface<MatrixCase>
{
};

TEST_P(SecureSocketMatrixTest, LevelClientAndTrust)
{
  const MatrixCase &c = GetParam();
  trust(c.trust);
  const int port = listenAt(c.server);
  std::unique_ptr<IDataSocket> client;
  if (c.clientTls) {
    client = secureClient(port);
  } else {
    client = plainClient(port);
  }
  void *clientTarget = client->getEventTarget();
  IDataSocket *server = accepted();
  ASSERT_NE(server, nullptr);
  void *serverTarget = server->getEventTarget();

  if (c.server == SecurityLevel::PlainText && c.clientTls) {
    // A plain server greets first; a TLS client cannot make sense of it.
    server->write("\0\0\0\x0bHalvern\0\x01\0\x08", 15);
  }
  if (c.server != SecurityLevel::PlainText && !c.clientTls) {
    ASSERT_TRUE(m_recorder.waitFor(clientTarget, EventTypes::SocketConnected));
    client->write("hello\n", 6);
  }

  // Each end reaches its final state.
  if (c.clientTls) {
    ASSERT_TRUE(m_recorder.waitFor(clientTarget, c.clientSecure ? EventTypes::SocketSecureConnected
                                                                : EventTypes::StreamInputShutdown));
  }
  if (c.serverEnd == ServerEnd::Accepted) {
    ASSERT_TRUE(m_recorder.waitFor(serverTarget, EventTypes::ClientAccepted));
  } else if (c.serverEnd == ServerEnd::Failed) {
    ASSERT_TRUE(m_recorder.waitFor(serverTarget, EventTypes::ClientAcceptFailed));
    EXPECT_EQ(m_recorder.types(serverTarget),
              (Types{EventTypes::SocketDisconnected, EventTypes::StreamInputShutdown,
                     EventTypes::ClientAcceptFailed}));
  }
  if (c.clientTls && !c.clientSecure) {
    // The failed attempt is reported at once, with its reason, before the disconnect notice.
    EXPECT_EQ(m_recorder.types(clientTarget),
              (Types{EventTypes::SocketConnectionFailed, EventTypes::SocketDisconnected,
                     EventTypes::StreamInputShutdown}));
  }
  EXPECT_EQ(m_recorder.count(clientTarget, EventTypes::SocketSecureConnected), c.clientSecure ? 1u : 0u);

  const bool connected = c.clientTls ? c.clientSecure : c.serverEnd == ServerEnd::Plain;
  if (connected && c.serverEnd != ServerEnd::Failed) {
    client->write("ping", 4);
    EXPECT_EQ(readExactly(*server, 4), QByteArray("ping"));
    server->write("pong!", 5);
    EXPECT_EQ(readExactly(*client, 5), QByteArray("pong!"));
  }

  const QList<QString> fingerprints = m_ipc.values(kPeerFingerprint);
  EXPECT_EQ(fingerprints.size(), c.peerFingerprints);
  for (const QString &value : fingerprints) {
    EXPECT_EQ(value, fingerprintText());
  }
  // A server that checks its clients names the one it checks by its address, for the GUI's
  // question about it.
  const QList<QString> addresses = m_ipc.values(QStringLiteral("peerAddress"));
  EXPECT_LE(addresses.size(), fingerprints.size());
  if (c.server == SecurityLevel::PeerAuth && c.serverEnd == ServerEnd::Accepted) {
    EXPECT_EQ(addresses, QList<QString>{QStringLiteral("127.0.0.1")});
  }
  if (c.server != SecurityLevel::PeerAuth) {
    EXPECT_TRUE(addresses.isEmpty());
  }
  // Every completed handshake reports its protocol: the client when it trusted the server, the
  // server when it accepted.
  const int handshakes = (c.clientSecure ? 1 : 0) + (c.serverEnd == ServerEnd::Accepted ? 1 : 0);
  const QList<QString> protocols = m_ipc.values(kSecureSocket);
  EXPECT_EQ(protocols.size(), handshakes);
  for (const QString &value : protocols) {
    EXPECT_EQ(value, QStringLiteral("TLSv1.3"));
  }
  if (c.peerFingerprints > 0) {
    EXPECT_TRUE(m_capture.has(QStringLiteral("DEBUG: peer fingerprint: ") + fingerprintText()));
  }
  // A step logs its outcome just after posting its events.
  for (const QString &line : c.logged) {
    EXPECT_TRUE(eventually([&] { return !m_capture.matching(line).isEmpty(); }, 10.0)) << line.toStdString();
  }
  for (const QString &line : c.notLogged) {
    EXPECT_TRUE(m_capture.matching(line).isEmpty()) << line.toStdString();
  }
}

const QString kServersRead = QStringLiteral("DEBUG: read 1 fingerprint(s) from file: ");

INSTANTIATE_TEST_SUITE_P(
    Matrix, SecureSocketMatrixTest,
    ::testing::Values(MatrixCase{"PlainServerPlainClient",
                                 SecurityLevel::PlainText,
                                 false,
                                 Trust::NoFile,
                                 false,
                                 ServerEnd::Plain,
                                 0,
                                 {},
                                 {QStringLiteral("secure")}},
                      MatrixCase{"PlainServerTlsClient",
                                 SecurityLevel::PlainText,
                                 true,
                                 Trust::Listed,
                                 false,
                                 ServerEnd::Plain,
                                 0,
                                 {QStringLiteral("ERROR: tls error occurred (generic failure)"),
                                  QStringLiteral("ERROR: failed to connect secure socket")},
                                 {QStringLiteral("peer fingerprint")}},
                      MatrixCase{"EncryptedServerPlainClient",
                                 SecurityLevel::Encrypted,
                                 false,
                                 Trust::Listed,
                                 false,
                                 ServerEnd::Failed,
                                 0,
                                 {QStringLiteral("ERROR: failed to accept secure socket")},
                                 {}},
                      MatrixCase{"PeerAuthServerPlainClient",
                                 SecurityLevel::PeerAuth,
                                 false,
                                 Trust::Listed,
                                 false,
                                 ServerEnd::Failed,
                                 0,
                                 {QStringLiteral("ERROR: failed to accept secure socket")},
                                 {}},
                      MatrixCase{"EncryptedServerListed",
                                 SecurityLevel::Encrypted,
                                 true,
                                 Trust::Listed,
                                 true,
                                 ServerEnd::Accepted,
                                 1,
                                 {kMatch, QStringLiteral("INFO: connected to secure socket"),
                                  QStringLiteral("INFO: accepted secure socket"),
                                  QStringLiteral("INFO: server tls certificate info: /CN=Tolvane"),
                                  QStringLiteral("DEBUG: network encryption protocol: TLSv1.3")},
                                 {kNoMatch}},
                      MatrixCase{"EncryptedServerNotListed",
                                 SecurityLevel::Encrypted,
                                 true,
                                 Trust::NotListed,
                                 false,
                                 ServerEnd::Accepted,
                                 1,
                                 {kNoMatch, kServerRefused, kServersRead},
                                 {kMatch, kNoOpen}},
                      MatrixCase{"EncryptedServerNoFile",
                                 SecurityLevel::Encrypted,
                                 true,
                                 Trust::NoFile,
                                 false,
                                 ServerEnd::Accepted,
                                 1,
                                 {kNoMatch, kServerRefused},
                                 {kMatch, kNoOpen, QStringLiteral("fingerprint(s) from file")}},
                      MatrixCase{"PeerAuthServerListed",
                                 SecurityLevel::PeerAuth,
                                 true,
                                 Trust::Listed,
                                 true,
                                 ServerEnd::Accepted,
                                 2,
                                 {kMatch, QStringLiteral("INFO: connected to secure socket"),
                                  QStringLiteral("INFO: accepted secure socket")},
                                 {kNoMatch}},
                      MatrixCase{"PeerAuthServerNotListed",
                                 SecurityLevel::PeerAuth,
                                 true,
                                 Trust::NotListed,
                                 false,
                                 ServerEnd::Failed,
                                 2,
                                 {kNoMatch, kServerRefused},
                                 {kMatch, QStringLiteral("accepted secure socket")}},
                      MatrixCase{"PeerAuthServerNoFile",
                                 SecurityLevel::PeerAuth,
                                 true,
                                 Trust::NoFile,
                                 false,
                                 ServerEnd::Failed,
                                 2,
                                 {kNoMatch, kServerRefused},
                                 {kMatch, kNoOpen}}),
    [](const ::testing::TestParamInfo<MatrixCase> &info) { return std::string(info.param.name); });

class SecureSocketTest : public TlsTest
{
protected:
  // A trusted TLS connection at PeerAuth: the client and the accepted end.
  std::pair<std::unique_ptr<SecureSocket>, IDataSocket *> securePair()
  {
    trust(Trust::Listed);
    auto client = secureClient(listenSecure(SecurityLevel::PeerAuth));
    IDataSocket *server = accepted();
    EXPECT_NE(server, nullptr);
    EXPECT_TRUE(m_recorder.waitFor(client->getEventTarget(), EventTypes::SocketSecureConnected));
    EXPECT_TRUE(server != nullptr &&
                m_recorder.waitFor(server->getEventTarget(), EventTypes::ClientAccepted));
    return {std::move(client), server};
  }
};

TEST_F(SecureSocketTest, TrustedFileWithoutFingerprintsRefusesTheClient)
{
  trust(Trust::Listed);
  QFile damaged(Settings::tlsTrustedClientsDb());
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("not a fingerprint\n");
  damaged.close();

  auto client = secureClient(listenSecure(SecurityLevel::PeerAuth));
  IDataSocket *server = accepted();
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(m_recorder.waitFor(server->getEventTarget(), EventTypes::ClientAcceptFailed));
  EXPECT_TRUE(m_capture.has(QStringLiteral("ERROR: failed to open trusted fingerprints file: ") +
                            Settings::tlsTrustedClientsDb()));
}

TEST_F(SecureSocketTest, ClientWithoutCertificateSettingSendsNothing)
{
  Settings::setValue(Settings::Security::Certificate, QString());
  const int port = listenPlain();
  auto client = secureClient(port);
  IDataSocket *server = accepted();
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(m_recorder.waitFor(client->getEventTarget(), EventTypes::StreamInputShutdown));
  EXPECT_EQ(m_recorder.types(client->getEventTarget()),
            (Types{EventTypes::SocketConnectionFailed, EventTypes::SocketDisconnected,
                   EventTypes::StreamInputShutdown}));
  EXPECT_EQ(m_recorder.text(client->getEventTarget(), EventTypes::SocketConnectionFailed),
            "TLS handshake failed: could not load the client certificate");
  EXPECT_TRUE(m_capture.has(QStringLiteral("ERROR: secure socket error: tls certificate is not specified")));
  EXPECT_TRUE(m_capture.has(QStringLiteral("ERROR: could not load client certificates")));

  // Not a single byte reached the server before the connection ended.
  client->close();
  ASSERT_TRUE(m_recorder.waitFor(server->getEventTarget(), EventTypes::StreamInputShutdown));
  EXPECT_EQ(server->getSize(), 0u);
  EXPECT_EQ(m_recorder.count(server->getEventTarget(), EventTypes::StreamInputReady), 0u);
}

TEST_F(SecureSocketTest, CertificateFileProblemsAreNamed)
{
  const QString pem = TlsFiles::instance().pem();
  QFile file(pem);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray both = file.readAll();
  const qsizetype split = both.indexOf("-----BEGIN CERTIFICATE-----");
  QFile otherFile(TlsFiles::instance().otherPem());
  ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
  const QByteArray other = otherFile.readAll();
  const qsizetype otherSplit = other.indexOf("-----BEGIN CERTIFICATE-----");

  const struct
  {
    const char *name;
    QByteArray content; // written to a file of its own; empty for no file
    QString path;       // used instead when set
    QString line;
    const char *libraryError; // part of the TLS library's error logged with it
  } cases[] = {
      {"empty", {}, QStringLiteral(""), QStringLiteral("tls certificate is not specified"), ""},
      {"missing",
       {},
       TlsFiles::instance().path(QStringLiteral("absent.pem")),
       QStringLiteral("tls certificate doesn't exist: ") +
           TlsFiles::instance().path(QStringLiteral("absent.pem")),
       ""},
      {"keyOnly", both.left(split), {}, QStringLiteral("could not use tls certificate"), "openssl error: "},
      {"certificateOnly",
       both.mid(split),
       {},
       QStringLiteral("could not use tls private key"),
       "openssl error: "},
      // OpenSSL 3 compares key and certificate as it loads the key.
      {"otherKey",
       other.left(otherSplit) + both.mid(split),
       {},
       QStringLiteral("could not use tls private key"),
       "key values mismatch"},
  };
  for (const auto &c : cases) {
    QString path = c.path;
    if (!c.content.isEmpty()) {
      path = TlsFiles::instance().path(QString::fromLatin1(c.name) + QStringLiteral(".pem"));
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(c.content);
    }
    SecureSocket socket(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet, SecurityLevel::PeerAuth,
                        settingsTlsPaths());
    socket.initSsl(false);
    m_capture.clear();
    EXPECT_FALSE(socket.loadCertificate(path)) << c.name;
    EXPECT_TRUE(m_capture.has(QStringLiteral("ERROR: secure socket error: ") + c.line)) << c.name;
    if (*c.libraryError != '\0') {
      EXPECT_FALSE(m_capture.matching(QLatin1String(c.libraryError)).isEmpty()) << c.name;
    }
  }
  SecureSocket socket(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet, SecurityLevel::PeerAuth,
                      settingsTlsPaths());
  socket.initSsl(true);
  EXPECT_TRUE(socket.loadCertificate(pem));
}

TEST_F(SecureSocketTest, PeerClosingWithoutTlsCloseEndsTheConnectionOnce)
{
  auto [client, server] = securePair();
  ASSERT_NE(server, nullptr);
  void *target = server->getEventTarget();

  // The client takes everything the server has sent (TLS 1.3 sends its session tickets after the
  // handshake) before it closes: a socket closed with unread input ends with a reset, which would
  // throw away the last words below before the server reads them.
  server->write("ready", 5);
  ASSERT_EQ(readExactly(*client, 5), QByteArray("ready"));

  // The client's close sends no TLS closing alert; its last bytes still arrive and stay readable.
  client->write("last words", 10);
  client->flush();
  client->close();
  ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::StreamInputShutdown));
  EXPECT_TRUE(m_capture.has(QStringLiteral("DEBUG: tls connection closed")));
  EXPECT_TRUE(server->isFatal());
  EXPECT_EQ(readExactly(*server, 10), QByteArray("last words"));

  // A later write is refused without reporting the disconnection again; so is the close.
  server->write("too late", 8);
  ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::StreamOutputError));
  server->close();
  m_capture.clear();
  server->write("later still", 11);
  ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::StreamOutputError, 2));
  EXPECT_EQ(m_recorder.count(target, EventTypes::SocketDisconnected), 1u);
  EXPECT_EQ(m_recorder.count(target, EventTypes::StreamInputShutdown), 1u);
  EXPECT_TRUE(m_capture.matching(QStringLiteral("tls error")).isEmpty());
}

QByteArray pattern(uint32_t size, uint32_t seed)
{
  QByteArray data(static_cast<qsizetype>(size), '\0');
  uint32_t x = seed;
  for (char &c : data) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

TEST_F(SecureSocketTest, SeveralMebibytesEachWayArriveWholeAndInOrder)
{
  auto [client, server] = securePair();
  ASSERT_NE(server, nullptr);
  constexpr uint32_t kSize = 6 * 1024 * 1024;
  constexpr uint32_t kPiece = 64 * 1024 + 7;
  const QByteArray up = pattern(kSize, 1);
  const QByteArray down = pattern(kSize, 2);

  // Both ends queue everything before either reads: the writes pile up behind TLS writes that
  // must be repeated, and each end takes input up to its bound and the rest as it reads.
  for (uint32_t offset = 0; offset < kSize; offset += kPiece) {
    const uint32_t n = std::min(kPiece, kSize - offset);
    client->write(up.constData() + offset, n);
    server->write(down.constData() + offset, n);
  }
  // Each end's input is bounded: the bytes are taken as they come.
  auto readAll = [&](IDataSocket &socket) {
    QByteArray data;
    eventually(
        [&] {
          const uint32_t n = socket.getSize();
          if (n > 0) {
            const qsizetype at = data.size();
            data.resize(at + static_cast<qsizetype>(n));
            socket.read(data.data() + at, n);
          }
          return data.size() >= static_cast<qsizetype>(kSize);
        },
        60.0);
    return data;
  };
  EXPECT_TRUE(readAll(*server) == up);
  EXPECT_TRUE(readAll(*client) == down);
  EXPECT_TRUE(m_recorder.waitFor(client->getEventTarget(), EventTypes::StreamOutputFlushed));
  EXPECT_TRUE(m_recorder.waitFor(server->getEventTarget(), EventTypes::StreamOutputFlushed));

  // And again while the other end reads as the bytes come.
  const QByteArray more = pattern(kSize / 2, 3);
  for (uint32_t offset = 0; offset < more.size(); offset += kPiece) {
    client->write(more.constData() + offset, std::min<uint32_t>(kPiece, more.size() - offset));
  }
  QByteArray received;
  while (received.size() < more.size() && eventually([&] { return server->getSize() > 0; })) {
    QByteArray piece(static_cast<qsizetype>(server->getSize()), '\0');
    server->read(piece.data(), static_cast<uint32_t>(piece.size()));
    received += piece;
  }
  EXPECT_TRUE(received == more);
}

// A TLS client that tells its platform descriptor.
class DescribedSecureSocket : public SecureSocket
{
public:
  using SecureSocket::SecureSocket;
  int descriptor() const { return getSocket()->m_fd; }
};

// The descriptor of this process at the other end of fd's loopback connection; -1 when none.
int otherEnd(int fd)
{
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
  for (int other = 0; other < 4096; ++other) {
    sockaddr_in peer{};
    socklen_t peerLength = sizeof(peer);
    if (other != fd && getpeername(other, reinterpret_cast<sockaddr *>(&peer), &peerLength) == 0 &&
        peer.sin_family == AF_INET && peer.sin_port == local.sin_port &&
        peer.sin_addr.s_addr == local.sin_addr.s_addr) {
      return other;
    }
  }
  return -1;
}

// A client whose input buffer is full, with the last bytes sent to it waiting on the wire: what the
// server's end does next to the connection waits behind them, and is met when the client reads.
class FullClientTest : public SecureSocketTest
{
protected:
  // Connects the client, sends it more than its input bound (leaving `tail` bytes unread) and waits
  // until they have all left the server's descriptor.
  void fillClient(uint32_t tail, uint32_t seed)
  {
    trust(Trust::Listed);
    const int port = listenSecure(SecurityLevel::PeerAuth);
    m_client =
        std::make_unique<DescribedSecureSocket>(&m_events, &m_multiplexer, IArchNetwork::AddressFamily::INet,
                                                SecurityLevel::PeerAuth, settingsTlsPaths());
    m_client->initSsl(false);
    m_target = m_client->getEventTarget();
    m_recorder.watch(m_target);
    m_client->connect(loopback(port));
    m_server = accepted();
    ASSERT_NE(m_server, nullptr);
    ASSERT_TRUE(m_recorder.waitFor(m_target, EventTypes::SocketSecureConnected));
    ASSERT_TRUE(m_recorder.waitFor(m_server->getEventTarget(), EventTypes::ClientAccepted));
    m_serverFd = otherEnd(m_client->descriptor());
    ASSERT_GE(m_serverFd, 0);

    m_sent = pattern(TCPSocket::kMaxInputBuffer + tail, seed);
    m_server->write(m_sent.constData(), static_cast<uint32_t>(m_sent.size()));
    m_server->flush();
    ASSERT_TRUE(eventually([&] { return m_client->getSize() >= TCPSocket::kMaxInputBuffer; }));
    ASSERT_TRUE(allSent(m_serverFd));
  }

  // Reads until the end of the client's input: every byte sent arrives, in order, the last of them
  // announced before the disconnection, and the end is reported once.
  void expectAllBeforeTheEnd()
  {
    QByteArray received(static_cast<qsizetype>(m_client->getSize()), '\0');
    m_client->read(received.data(), static_cast<uint32_t>(received.size()));
    ASSERT_TRUE(m_recorder.waitFor(m_target, EventTypes::StreamInputShutdown));
    QByteArray rest(static_cast<qsizetype>(m_client->getSize()), '\0');
    m_client->read(rest.data(), static_cast<uint32_t>(rest.size()));
    received += rest;
    EXPECT_EQ(received.size(), m_sent.size());
    EXPECT_TRUE(received == m_sent);
    const Types events = m_recorder.types(m_target);
    EXPECT_EQ(std::count(events.begin(), events.end(), EventTypes::SocketDisconnected), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), EventTypes::StreamInputShutdown), 1);
    const auto lastReady = std::find(events.rbegin(), events.rend(), EventTypes::StreamInputReady);
    const auto disconnected = std::find(events.begin(), events.end(), EventTypes::SocketDisconnected);
    ASSERT_NE(disconnected, events.end());
    EXPECT_LT(events.rend() - lastReady - 1, disconnected - events.begin());
  }

  std::unique_ptr<DescribedSecureSocket> m_client;
  void *m_target = nullptr;
  IDataSocket *m_server = nullptr;
  int m_serverFd = -1;
  QByteArray m_sent;
};

// A peer that resets the connection right after its last bytes sent them all the same: they are
// decrypted and delivered after the input that waited in the full buffer, and announced before
// the end of the connection.
TEST_F(FullClientTest, BytesSentBeforeAResetAreDeliveredBeforeTheEnd)
{
  ASSERT_NO_FATAL_FAILURE(fillClient(4096, 4));
  linger hard{1, 0};
  setsockopt(m_serverFd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  m_server->close();
  ASSERT_TRUE(resetArrived(m_client->descriptor()));
  expectAllBeforeTheEnd();
}

// Bytes that do not decrypt (here a forged record behind genuine ones, decrypted in the same pass)
// end the connection: what was decrypted before them is delivered whole and announced first, the
// end is reported once, and nothing more goes out.
TEST_F(FullClientTest, ARecordThatDoesNotDecryptEndsTheConnectionAfterTheBytesBeforeIt)
{
  ASSERT_NO_FATAL_FAILURE(fillClient(100 * 1024, 5));
  QByteArray forged(5 + 64, '\x5a');
  forged[0] = '\x17'; // application data, TLS 1.2 on the wire, 64 bytes
  forged[1] = '\x03';
  forged[2] = '\x03';
  forged[3] = '\x00';
  forged[4] = '\x40';
  ASSERT_EQ(::write(m_serverFd, forged.constData(), static_cast<size_t>(forged.size())), forged.size());
  expectAllBeforeTheEnd();
  EXPECT_TRUE(m_client->isFatal());
  m_client->write("too late", 8);
  EXPECT_TRUE(m_recorder.waitFor(m_target, EventTypes::StreamOutputError));
}

TEST_F(SecureSocketTest, SeveralClientsHandshakeAtOnce)
{
  trust(Trust::Listed);
  const int port = listenSecure(SecurityLevel::PeerAuth);
  std::vector<std::unique_ptr<SecureSocket>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(secureClient(port));
  }
  for (size_t i = 0; i < clients.size(); ++i) {
    EXPECT_TRUE(m_recorder.waitFor(clients[i]->getEventTarget(), EventTypes::SocketSecureConnected));
    IDataSocket *server = accepted(i);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(m_recorder.waitFor(server->getEventTarget(), EventTypes::ClientAccepted));
    EXPECT_TRUE(clients[i]->isSecureReady());
  }
}

// The listener reads its certificate file again only when the file has changed: whatever the
// change, the next connection is served with what the file holds then, or refused without it.
TEST_F(SecureSocketTest, AListenerServesTheCertificateFileAsItIsAtEachAccept)
{
  const QString otherFingerprint = brimlock::formatSSLFingerprint(
      brimlock::pemFileFingerprint(TlsFiles::instance().otherPem(), QCryptographicHash::Sha256).digest,
      false);
  enum class Change { RewrittenInPlace, ReplacedByAnotherFile, Removed };
  // Kept to the end: a client made later at the same address would find the events of this one.
  std::vector<std::unique_ptr<SecureSocket>> clients;
  for (const Change change : {Change::RewrittenInPlace, Change::ReplacedByAnotherFile, Change::Removed}) {
    SCOPED_TRACE(static_cast<int>(change));
    // A file of its own, not written for an hour: its times can be trusted to show a change.
    const QString pem =
        TlsFiles::instance().path(QStringLiteral("served-%1.pem").arg(static_cast<int>(change)));
    QFile::remove(pem);
    ASSERT_TRUE(QFile::copy(TlsFiles::instance().pem(), pem));
    {
      QFile file(pem);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(
          file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    Settings::setValue(Settings::Security::Certificate, pem);
    trust(Trust::Listed);
    const int port = listenSecure(SecurityLevel::Encrypted);
    Settings::setValue(Settings::Security::Certificate, TlsFiles::instance().pem());
    const size_t before = acceptedCount();
    SecureSocket *first = clients.emplace_back(secureClient(port)).get();
    ASSERT_TRUE(m_recorder.waitFor(first->getEventTarget(), EventTypes::SocketSecureConnected));
    ASSERT_NE(accepted(before), nullptr);

    QFile other(TlsFiles::instance().otherPem());
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    const QByteArray otherContent = other.readAll();
    if (change == Change::RewrittenInPlace) {
      QFile file(pem);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(file.write(otherContent), otherContent.size());
    } else if (change == Change::ReplacedByAnotherFile) {
      const QString replacement = pem + QStringLiteral(".new");
      QFile file(replacement);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(file.write(otherContent), otherContent.size());
      file.close();
      ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(pem).constData()), 0);
    } else {
      ASSERT_TRUE(QFile::remove(pem));
    }
    m_ipc.clear();
    m_capture.clear();
    SecureSocket *second = clients.emplace_back(secureClient(port)).get();
    ASSERT_TRUE(m_recorder.waitFor(second->getEventTarget(), EventTypes::StreamInputShutdown));
    EXPECT_FALSE(second->isSecureReady());
    if (change == Change::Removed) {
      EXPECT_TRUE(
          m_capture.has(QStringLiteral("ERROR: secure socket error: tls certificate doesn't exist: ") + pem));
      EXPECT_TRUE(m_ipc.values(kPeerFingerprint).isEmpty());
      EXPECT_EQ(acceptedCount(), before + 1);
    } else {
      // The client does not trust the new certificate, but it was the one served.
      EXPECT_TRUE(eventually([&] { return !m_ipc.values(kPeerFingerprint).isEmpty(); }));
      EXPECT_EQ(m_ipc.values(kPeerFingerprint), QList<QString>{otherFingerprint});
      EXPECT_EQ(acceptedCount(), before + 2);
    }
  }
}

TEST_F(SecureSocketTest, FactoryMakesTlsSocketsForEveryLevelButPlainText)
{
  TCPSocketFactory factory(&m_events, &m_multiplexer, settingsTlsPaths());
  for (SecurityLevel level : {SecurityLevel::PlainText, SecurityLevel::Encrypted, SecurityLevel::PeerAuth}) {
    const bool tls = level != SecurityLevel::PlainText;
    EXPECT_EQ(dynamic_cast<SecureSocket *>(factory.create(IArchNetwork::AddressFamily::INet, level).get()) !=
                  nullptr,
              tls);
    EXPECT_EQ(dynamic_cast<SecureListenSocket *>(
                  factory.createListen(IArchNetwork::AddressFamily::INet, level).get()) != nullptr,
              tls);
  }

  // The factory's TLS client comes with its context made, ready to connect.
  trust(Trust::Listed);
  const int port = listenSecure(SecurityLevel::PeerAuth);
  std::unique_ptr<IDataSocket> client =
      factory.create(IArchNetwork::AddressFamily::INet, SecurityLevel::PeerAuth);
  m_recorder.watch(client->getEventTarget());
  client->connect(loopback(port));
  EXPECT_TRUE(m_recorder.waitFor(client->getEventTarget(), EventTypes::SocketSecureConnected));
}

struct ProtocolCase
{
  const char *name;
  QStringList arguments;
  bool accepted;
  const char *protocol;
  const char *clientSays; // what s_client prints about the protocol
  friend void PrintTo(const ProtocolCase &c, std::ostream *os) { *os << c.name; }
};

class SecureSocketProtocolTest : public TlsTest, public ::testing::WithParamInterface<ProtocolCase>
{
};

TEST_P(SecureSocketProtocolTest, OnlyTls12AndTls13AreAccepted)
{
  const ProtocolCase &c = GetParam();
  const int port = listenSecure(SecurityLevel::Encrypted);
  const CommandResult r = runCommand(QStringLiteral("openssl"),
                                     QStringList{QStringLiteral("s_client"), QStringLiteral("-connect"),
                                                 QStringLiteral("127.0.0.1:%1").arg(port)} +
                                         c.arguments);
  IDataSocket *server = accepted();
  ASSERT_NE(server, nullptr);
  void *target = server->getEventTarget();
  if (c.accepted) {
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(c.clientSays)) << r.out.toStdString();
    ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::ClientAccepted));
    EXPECT_EQ(m_ipc.values(kSecureSocket), QList<QString>{QLatin1String(c.protocol)});
    // s_client ends the connection once its input is exhausted.
    EXPECT_TRUE(m_recorder.waitFor(target, EventTypes::SocketDisconnected));
  } else {
    ASSERT_TRUE(m_recorder.waitFor(target, EventTypes::ClientAcceptFailed));
    EXPECT_EQ(m_recorder.count(target, EventTypes::ClientAccepted), 0u);
    EXPECT_TRUE(m_capture.has(QStringLiteral("ERROR: failed to accept secure socket")));
    EXPECT_TRUE(m_ipc.values(kSecureSocket).isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    SClient, SecureSocketProtocolTest,
    ::testing::Values(
        // The client is allowed TLS 1.1 at any security level, so the refusal is the server's.
        ProtocolCase{
            "Tls11Refused",
            {QStringLiteral("-tls1_1"), QStringLiteral("-cipher"), QStringLiteral("DEFAULT@SECLEVEL=0")},
            false,
            "",
            ""},
        // A cipher whose description names SSLv3 on a TLS 1.2 connection.
        ProtocolCase{"Tls12Accepted",
                     {QStringLiteral("-tls1_2"), QStringLiteral("-cipher"), QStringLiteral("AES256-SHA")},
                     true,
                     "TLSv1.2",
                     "Protocol  : TLSv1.2"},
        ProtocolCase{"Tls13Accepted", {QStringLiteral("-tls1_3")}, true, "TLSv1.3", "New, TLSv1.3,"}),
    [](const ::testing::TestParamInfo<ProtocolCase> &info) { return std::string(info.param.name); });

TEST_F(TlsTest, PeerAuthServerRefusesClientWithoutCertificate)
{
  const int port = listenSecure(SecurityLevel::PeerAuth);
  trust(Trust::Listed);
  const CommandResult r = runCommand(QStringLiteral("openssl"),
                                     {QStringLiteral("s_client"), QStringLiteral("-connect"),
                                      QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-tls1_3")});
  IDataSocket *server = accepted();
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(m_recorder.waitFor(server->getEventTarget(), EventTypes::ClientAcceptFailed));
  EXPECT_TRUE(m_ipc.values(kPeerFingerprint).isEmpty());
  EXPECT_TRUE(m_ipc.values(kSecureSocket).isEmpty());
}

} // namespace
