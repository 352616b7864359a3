#include "net/SecureSocket.h"

#include "net/FingerprintDatabase.h"
#include "net/IpcSend.h"
#include "net/SecureUtils.h"
#include "net/SocketMultiplexer.h"
#include "net/SslLogger.h"
#include "net/TSocketMultiplexerMethodJob.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkBSD.h"
#include "runtime/ArchNetworkException.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "runtime/Lock.h"
#include "runtime/Log.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <memory>

namespace {

using brimlock::EventTypes;

// Why a handshake ended when the peer went away before the connection was secure.
constexpr const char *kClosedDuringHandshake =
    "the peer closed or reset the connection during the secure handshake";

// The plaintext decrypted with the socket's mutex released before it is queued: a few records,
// queued as one chunk without a copy.
constexpr size_t kDecryptChunk = 64 * 1024;
// The smallest first chunk of a read.
constexpr size_t kFirstChunkAtLeast = 4096;
// What OpenSSL reads from the platform socket in one call once the handshake is over: several
// records, rather than a header and a body for each.
constexpr size_t kCipherReadBuffer = 64 * 1024 + 1024;
// The records of one write gathered for one platform call: four full records with their framing.
constexpr int kCipherWriteBuffer = 66 * 1024;
// The most handed to OpenSSL in one write: a long queue is sent in pieces rather than copied whole
// on every pass.
constexpr uint32_t kWriteChunk = 64 * 1024;

// Attempt counters shared by every TLS socket of the process; they feed the log lines of the
// handshake steps and tell a step that must be repeated from a finished one.
std::atomic<int> s_acceptAttempts{0};
std::atomic<int> s_connectAttempts{0};

// The reason text of the oldest queued TLS library error, left queued; empty
// when none is queued.
std::string queuedErrorReason()
{
  const unsigned long error = ERR_peek_error();
  if (error == 0) {
    return {};
  }
  if (const char *reason = ERR_reason_error_string(error)) {
    return reason;
  }
  std::string text(256, '\0');
  ERR_error_string_n(error, text.data(), text.size());
  return text.c_str();
}

// Trust does not come from certificate chains but from the fingerprint check after the handshake.
int acceptAnyCertificate(int, X509_STORE_CTX *)
{
  return 1;
}

struct X509Free
{
  void operator()(X509 *certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

int descriptorOf(ArchSocket socket)
{
  return socket != nullptr ? socket->m_fd : -1;
}

} // namespace

SecureSocket::SecureSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer,
                           IArchNetwork::AddressFamily family, SecurityLevel level, TlsPaths paths)
    : TCPSocket(events, socketMultiplexer, family), m_securityLevel(level), m_paths(std::move(paths))
{
}

SecureSocket::SecureSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer, ArchSocket socket,
                           SecurityLevel level, TlsPaths paths)
    : TCPSocket(events, socketMultiplexer, socket), m_securityLevel(level), m_paths(std::move(paths))
{
}

SecureSocket::~SecureSocket()
{
  getEvents()->removeHandler(EventTypes::SocketConnected, getEventTarget());
  freeSSL();
}

void SecureSocket::initSsl(bool server)
{
  initContext(server);
}

void SecureSocket::initContext(bool server)
{
  Lock lock(&m_tlsMutex);
  if (m_ssl != nullptr) {
    SSL_free(m_ssl);
    m_ssl = nullptr;
  }
  if (m_context != nullptr) {
    SSL_CTX_free(m_context);
    m_context = nullptr;
  }
  m_server = server;

  OPENSSL_init_ssl(0, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  SslLogger::logSecureLibInfo();

  m_context = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
  if (m_context == nullptr) {
    SslLogger::logError();
    return;
  }
  // TLS 1.2 and 1.3 only. A peer that closes the TCP connection without the TLS closing alert is
  // seen as an orderly close.
  SSL_CTX_set_options(m_context,
                      SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_IGNORE_UNEXPECTED_EOF);
  // A write is sent straight from the output queue, whose front may move (not change) when later
  // writes join it before a repeated write.
  SSL_CTX_set_mode(m_context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_default_read_buffer_len(m_context, kCipherReadBuffer);
  if (m_securityLevel == SecurityLevel::PeerAuth) {
    // On the server this makes the client present a certificate; one without fails the handshake.
    SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, acceptAnyCertificate);
  }
}

bool SecureSocket::loadCertificate(const QString &path)
{
  Lock lock(&m_tlsMutex);
  if (path.isEmpty()) {
    SslLogger::logError("tls certificate is not specified");
    return false;
  }
  if (!QFile::exists(path)) {
    SslLogger::logError("tls certificate doesn't exist: " + path.toStdString());
    return false;
  }
  const brimlock::PemCredentials credentials = brimlock::readPemCredentials(path);
  return useCertificateLocked(credentials.certificate.get(), credentials.key.get());
}

bool SecureSocket::useCertificate(X509 *certificate, EVP_PKEY *key)
{
  Lock lock(&m_tlsMutex);
  return useCertificateLocked(certificate, key);
}

bool SecureSocket::useCertificateLocked(X509 *certificate, EVP_PKEY *key)
{
  if (m_context == nullptr || certificate == nullptr ||
      SSL_CTX_use_certificate(m_context, certificate) <= 0) {
    SslLogger::logError("could not use tls certificate");
    return false;
  }
  if (key == nullptr || SSL_CTX_use_PrivateKey(m_context, key) <= 0) {
    SslLogger::logError("could not use tls private key");
    return false;
  }
  if (SSL_CTX_check_private_key(m_context) != 1) {
    SslLogger::logError("could not verify tls private key");
    return false;
  }
  return true;
}

void SecureSocket::secureConnect()
{
  setJob(handshakeJob(false));
}

void SecureSocket::secureAccept()
{
  setJob(handshakeJob(true));
}

ISocketMultiplexerJob *SecureSocket::secureAcceptJob()
{
  return jobToRegister(handshakeJob(true));
}

ISocketMultiplexerJob *SecureSocket::handshakeJob(bool server)
{
  const auto method = server ? &SecureSocket::serviceAccept : &SecureSocket::serviceConnect;
  return new TSocketMultiplexerMethodJob<SecureSocket>(this, method, getSocket(), m_handshakeRead,
                                                       m_handshakeWrite);
}

void SecureSocket::disconnect()
{
  sendEvent(EventTypes::SocketDisconnected);
  sendEvent(EventTypes::StreamInputShutdown);
}

void SecureSocket::failWith(const std::string &reason)
{
  fail(reason,
       reason == kClosedDuringHandshake ? ConnectFailure::Kind::Closed : ConnectFailure::Kind::Secure);
}

void SecureSocket::fail(const std::string &reason, ConnectFailure::Kind kind)
{
  if (m_fatal.exchange(true)) {
    return;
  }
  // A client's attempt ends here: its owner learns why at once, as of any
  // failed connect, instead of waiting for its own time limit.
  if (!m_server && !m_secureReady) {
    sendConnectionFailedEvent(("TLS handshake failed: " + reason).c_str(), kind);
  }
  // The connection is over: nothing more can be sent (flush returns, writes report
  // StreamOutputError) and close reports nothing further. The bytes already decrypted stay
  // readable, as after a peer's end of stream.
  StreamBuffer &input = getInputBuffer();
  const uint32_t unread = input.getSize();
  const QByteArray kept(static_cast<const char *>(input.peek(unread)), static_cast<qsizetype>(unread));
  onDisconnected();
  input.write(kept.constData(), unread);
  disconnect();
}

void SecureSocket::close()
{
  freeSSL();
  TCPSocket::close();
}

void SecureSocket::freeSSL()
{
  // Before taking the TLS mutex: removing the job waits for the multiplexer's pass.
  setJob(nullptr);
  Lock lock(&m_tlsMutex);
  m_fatal = true;
  m_secureReady = false;
  if (m_ssl != nullptr) {
    // No closing alert: the peer learns of the close from TCP.
    SSL_set_quiet_shutdown(m_ssl, 1);
    SSL_shutdown(m_ssl);
    SSL_free(m_ssl);
    m_ssl = nullptr;
  }
  if (m_context != nullptr) {
    SSL_CTX_free(m_context);
    m_context = nullptr;
  }
  ERR_clear_error();
}

void SecureSocket::connect(const NetworkAddress &address)
{
  getEvents()->addHandler(EventTypes::SocketConnected, getEventTarget(),
                          [this](const Event &) { handleTCPConnected(); });
  TCPSocket::connect(address);
}

void SecureSocket::handleTCPConnected()
{
  ISocketMultiplexerJob *job = nullptr;
  {
    Lock lock(&getMutex());
    if (getSocket() == nullptr) {
      brimlock::log("%z4disregarding stale connect event");
      return;
    }
    m_handshakeRead = true;
    m_handshakeWrite = true;
    job = handshakeJob(false);
  }
  setJob(job);
}

ISocketMultiplexerJob *SecureSocket::newJob()
{
  if (!isConnected() || m_secureReady) {
    return TCPSocket::newJob();
  }
  if (m_ssl == nullptr || m_fatal) {
    return nullptr;
  }
  return handshakeJob(m_server);
}

ISocketMultiplexerJob *SecureSocket::serviceConnect(ISocketMultiplexerJob *job, bool read, bool write,
                                                    bool error)
{
  return serviceHandshake(job, false, read || write || error);
}

ISocketMultiplexerJob *SecureSocket::serviceAccept(ISocketMultiplexerJob *job, bool read, bool write,
                                                   bool error)
{
  return serviceHandshake(job, true, read || write || error);
}

// One handshake step once the poll has reported the socket; which way it was ready is not looked
// at: OpenSSL says what it waits for. The multiplexer runs every job after each poll, and a step
// for each waiting handshake every time would cost a read per connection at every wake-up, which
// a server holding hundreds of unfinished TLS accepts cannot afford.
ISocketMultiplexerJob *SecureSocket::serviceHandshake(ISocketMultiplexerJob *job, bool server, bool ready)
{
  if (!ready) {
    return job;
  }
  Lock lock(&getMutex());
  if (m_fatal) {
    return nullptr;
  }
  m_handshakeRead = false;
  m_handshakeWrite = false;
  const int socket = descriptorOf(getSocket());
  const int status = server ? secureAccept(socket) : secureConnect(socket);
  if (status < 0) {
    if (server) {
      sendEvent(EventTypes::ClientAcceptFailed);
    }
    return nullptr;
  }
  if (status > 0) {
    m_handshakeRead = true;
    m_handshakeWrite = true;
    sendEvent(server ? EventTypes::ClientAccepted : EventTypes::SocketSecureConnected);
    return newJob();
  }
  if (!m_handshakeRead && !m_handshakeWrite) {
    (server ? m_handshakeRead : m_handshakeWrite) = true;
  }
  if (job->isReadable() == m_handshakeRead && job->isWritable() == m_handshakeWrite) {
    return job;
  }
  return handshakeJob(server);
}

bool SecureSocket::makeConnection(int socket)
{
  if (m_ssl == nullptr) {
    if (m_context == nullptr) {
      brimlock::log("%z1tls context not available");
      return false;
    }
    m_ssl = SSL_new(m_context);
    if (m_ssl == nullptr || SSL_set_fd(m_ssl, socket) != 1) {
      SslLogger::logError();
      return false;
    }
  }
  return true;
}

int SecureSocket::secureConnect(int socket)
{
  if (!loadCertificate(m_paths.certificate)) {
    brimlock::log("%z1could not load client certificates");
    fail("could not load the client certificate");
    return -1;
  }

  Lock lock(&m_tlsMutex);
  const int step = handshakeStep(socket, false);
  if (step != 1) {
    return step;
  }
  if (!verifyCertFingerprint(m_paths.trustedServers)) {
    brimlock::log("%z1failed to verify server certificate fingerprint");
    fail("the server's certificate fingerprint is not trusted", ConnectFailure::Kind::Untrusted);
    return -1;
  }
  brimlock::log("%z3connected to secure socket");
  if (!showCertificate()) {
    fail("the server has no certificate");
    return -1;
  }
  gatherRecords();
  m_secureReady = true;
  brimlock::log("%z5connected secure socket");
  SslLogger::logSecureCipherInfo(m_ssl);
  SslLogger::logSecureConnectInfo(m_ssl);
  return 1;
}

int SecureSocket::secureAccept(int socket)
{
  Lock lock(&m_tlsMutex);
  const int step = handshakeStep(socket, true);
  if (step != 1) {
    return step;
  }
  // The GUI names the client it asks the user about by this address.
  if (m_securityLevel == SecurityLevel::PeerAuth && !peerHostLocked().empty()) {
    ipcSendToClient(QStringLiteral("peerAddress"), QString::fromStdString(peerHostLocked()));
  }
  if (m_securityLevel == SecurityLevel::PeerAuth && !verifyCertFingerprint(m_paths.trustedClients)) {
    fail("the client's certificate fingerprint is not trusted");
    return -1;
  }
  gatherRecords();
  m_secureReady = true;
  brimlock::log("%z3accepted secure socket");
  SslLogger::logSecureCipherInfo(m_ssl);
  SslLogger::logSecureConnectInfo(m_ssl);
  return 1;
}

void SecureSocket::gatherRecords()
{
  // The records of a write leave in one platform call rather than one call each. Only from now on:
  // OpenSSL gathers the handshake's flights itself, and sends them as they are complete.
  BIO *socketBio = SSL_get_wbio(m_ssl);
  BIO *buffer = BIO_new(BIO_f_buffer());
  if (buffer == nullptr || BIO_set_write_buffer_size(buffer, kCipherWriteBuffer) != 1 ||
      BIO_up_ref(socketBio) != 1) {
    // Writes then go out record by record.
    BIO_free(buffer);
    return;
  }
  SSL_set0_wbio(m_ssl, BIO_push(buffer, socketBio));
}

// Runs OpenSSL's side of a handshake step with the TLS mutex held: -1 when it failed, 0 when it
// must be repeated, 1 when the handshake is complete.
int SecureSocket::handshakeStep(int socket, bool server)
{
  std::atomic<int> &attempts = server ? s_acceptAttempts : s_connectAttempts;
  if (!makeConnection(socket)) {
    fail("tls connection not available");
    return -1;
  }
  brimlock::log(server ? "%z5accepting secure socket" : "%z5connecting secure socket");
  ERR_clear_error();
  const int status = server ? SSL_accept(m_ssl) : SSL_connect(m_ssl);
  int attempt = attempts;
  checkResult(status, attempt);
  attempts = attempt;

  if (m_fatal) {
    brimlock::log(server ? "%z1failed to accept secure socket" : "%z1failed to connect secure socket");
    m_secureReady = false;
    attempts = 0;
    return -1;
  }
  if (attempt > 0) {
    brimlock::log(server ? "%z5retry accepting secure socket" : "%z5retry connect secure socket");
    m_secureReady = false;
    return 0;
  }
  attempts = 0;
  return 1;
}

void SecureSocket::checkResult(int status, int &retry)
{
  const int error = SSL_get_error(m_ssl, status);
  bool fatal = false;
  switch (error) {
  case SSL_ERROR_NONE:
    retry = 0;
    break;
  case SSL_ERROR_WANT_READ:
    m_handshakeRead = true;
    ++retry;
    break;
  case SSL_ERROR_WANT_WRITE:
    Arch::getInstance()->resetPollWriteOnSocket(getSocket());
    m_handshakeWrite = true;
    ++retry;
    break;
  case SSL_ERROR_WANT_CONNECT:
  case SSL_ERROR_WANT_ACCEPT:
    ++retry;
    break;
  default:
    fatal = true;
    break;
  }
  SslLogger::logErrorByCode(error, retry);
  if (fatal) {
    retry = 0;
    failWith(failureReason(error, status));
  }
}

std::string SecureSocket::failureReason(int error, int status)
{
  // The library's reason when it gave one, else what the socket says.
  std::string reason = queuedErrorReason();
  // A failed system call, with nothing from the library: the socket says why, if anything does.
  const bool systemFailure = error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0;
  if (systemFailure) {
    if (status == 0) {
      reason = "eof violates tls protocol";
      brimlock::log("%z1eof violates tls protocol");
    } else if (status == -1) {
      try {
        Arch::getInstance()->throwErrorOnSocket(getSocket());
      } catch (const ArchNetworkException &e) {
        reason = e.what();
        brimlock::log("%z1%s", e.what());
      }
    }
  }
  SslLogger::logError();
  const bool closed = (error == SSL_ERROR_ZERO_RETURN && reason.empty()) ||
                      (systemFailure && (reason.empty() || status == 0));
  if (closed && !m_secureReady) {
    // A reset leaves no error on the socket once the read has reported it, and an end of stream
    // is no fault of the protocol's here: either way the peer went away before the connection
    // was secure.
    reason = kClosedDuringHandshake;
  }
  if (reason.empty()) {
    reason = error == SSL_ERROR_ZERO_RETURN ? "the peer closed the connection"
             : systemFailure                ? "the peer closed or reset the connection"
                                            : "tls error " + std::to_string(error);
  }
  return reason;
}

int SecureSocket::secureWrite(const void *buffer, int size, int &wrote)
{
  Lock lock(&m_tlsMutex);
  if (m_ssl == nullptr) {
    return wrote;
  }
  if (m_fatal) {
    return -1;
  }
  brimlock::log("%z5writing secure socket: %p", static_cast<void *>(this));
  ERR_clear_error();
  wrote = SSL_write(m_ssl, buffer, size);
  int retry = 0;
  checkResult(wrote, retry);
  if (retry != 0) {
    return 0;
  }
  return m_fatal ? -1 : wrote;
}

int SecureSocket::flushRecords()
{
  Lock lock(&m_tlsMutex);
  if (m_ssl == nullptr) {
    return 0;
  }
  if (m_fatal) {
    return -1;
  }
  BIO *out = SSL_get_wbio(m_ssl);
  ERR_clear_error();
  if (BIO_flush(out) > 0) {
    return 1;
  }
  if (BIO_should_retry(out)) {
    return 0;
  }
  SslLogger::logErrorByCode(SSL_ERROR_SYSCALL, 0);
  failWith(failureReason(SSL_ERROR_SYSCALL, -1));
  return -1;
}

TCPSocket::JobResult SecureSocket::doRead()
{
  if (!m_secureReady) {
    return JobResult::Retry;
  }
  bool decryptedAny = false;
  bool drain = false;
  // The first chunk only as large as what waits on the socket can give: a peer that sent a few
  // bytes does not cost a whole chunk (hundreds of such connections may be open at once). Later
  // chunks are whole.
  size_t room = firstChunkRoom();
  for (;;) {
    prepareChunk(m_decrypted, room);
    room = kDecryptChunk;
    // Decrypted without the socket's mutex, so that the user takes what is already buffered (and
    // writes) meanwhile instead of waiting for each decryption; OpenSSL is guarded by the TLS
    // mutex. The connection stays: closing the socket first removes its job, which waits for this
    // pass.
    releaseMutexInJob();
    const Decryption result = decrypt(m_decrypted, drain);
    getMutex().lock();
    if (!isReadable()) {
      // The input ended meanwhile on the core thread (shutdownInput, or a write that failed and
      // ended the connection): as if its call had come first, what was decrypted goes.
      return JobResult::New;
    }
    if (result.size > 0) {
      decryptedAny = true;
      keepInput(m_decrypted, result.size);
    }
    if (result.failure) {
      // After the bytes decrypted before it, which stay readable and are announced first.
      fail(result.reason);
      return JobResult::Break;
    }
    if (!result.full || !(wantsInput() || result.pending)) {
      break;
    }
    // Up to the bound, and beyond it while OpenSSL still holds bytes that it has taken from the
    // socket: the poll cannot see those, so leaving them would stall the stream once reading
    // resumes.
    drain = !wantsInput();
  }
  if (!decryptedAny) {
    return JobResult::New;
  }
  return wantsInput() ? JobResult::Retry : JobResult::New;
}

size_t SecureSocket::firstChunkRoom()
{
  // The plaintext of a read is no longer than the ciphertext waiting on the socket, unless OpenSSL
  // holds some already: then, and when the socket cannot tell, the chunk is whole.
  int waiting = 0;
  if (::ioctl(descriptorOf(getSocket()), FIONREAD, &waiting) != 0 || waiting < 0) {
    return kDecryptChunk;
  }
  {
    Lock lock(&m_tlsMutex);
    if (m_ssl == nullptr || SSL_has_pending(m_ssl) == 1) {
      return kDecryptChunk;
    }
  }
  return std::clamp(static_cast<size_t>(waiting), kFirstChunkAtLeast, kDecryptChunk);
}

SecureSocket::Decryption SecureSocket::decrypt(std::vector<uint8_t> &chunk, bool drain)
{
  Decryption result;
  while (result.size < chunk.size()) {
    // Taken for each record, so that a write on the core thread waits for one decryption at most.
    Lock lock(&m_tlsMutex);
    if (m_ssl == nullptr || m_fatal) {
      return result;
    }
    // Reading ahead, OpenSSL takes several records from the socket in one call. Only here, not
    // during the handshake: the peer's first data, read ahead behind its last handshake message,
    // would wait in OpenSSL unseen by the poll. Draining, OpenSSL reads from the socket no more
    // than the rest of a record it has begun: read ahead, a stream that keeps coming would keep
    // something pending and the buffer would grow without bound.
    SSL_set_read_ahead(m_ssl, drain ? 0 : 1);
    brimlock::log("%z5reading secure socket");
    // A stale error left on this thread's queue would make SSL_get_error misjudge this call.
    ERR_clear_error();
    const int n = SSL_read(m_ssl, chunk.data() + result.size, static_cast<int>(chunk.size() - result.size));
    if (n > 0) {
      result.size += static_cast<size_t>(n);
      result.pending = SSL_has_pending(m_ssl) == 1;
      if (drain && !result.pending) {
        break;
      }
      continue;
    }
    const int error = SSL_get_error(m_ssl, n);
    SslLogger::logErrorByCode(error, 0);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      result.failure = true;
      result.reason = failureReason(error, n);
    }
    result.pending = false;
    return result;
  }
  result.full = result.size == chunk.size();
  return result;
}

TCPSocket::JobResult SecureSocket::doWrite()
{
  if (m_unflushed > 0) {
    return sendRecords(m_unflushed);
  }
  StreamBuffer &output = getOutputBuffer();
  // OpenSSL must be given exactly the bytes and length of a write it asked to repeat: the front of
  // the queue, which stays until it is discarded.
  const int length = m_writeRetryPending ? m_retryLength : static_cast<int>(output.pieceSize(kWriteChunk));
  if (length == 0 || !m_secureReady) {
    return JobResult::Retry;
  }

  int wrote = 0;
  const int status = secureWrite(output.peek(static_cast<uint32_t>(length)), length, wrote);
  if (status < 0) {
    return JobResult::Break;
  }
  if (status == 0) {
    m_writeRetryPending = true;
    m_retryLength = length;
    return JobResult::New;
  }
  m_writeRetryPending = false;
  return sendRecords(static_cast<uint32_t>(status));
}

TCPSocket::JobResult SecureSocket::sendRecords(uint32_t written)
{
  const int flushed = flushRecords();
  if (flushed < 0) {
    return JobResult::Break;
  }
  if (flushed == 0) {
    // The plaintext stays queued until its records are out: the job waits to write, and flush
    // waits for them.
    m_unflushed = written;
    return JobResult::Retry;
  }
  m_unflushed = 0;
  discardWrittenData(written);
  return JobResult::New;
}

bool SecureSocket::verifyCertFingerprint(const QString &path)
{
  X509Ptr certificate(SSL_get1_peer_certificate(m_ssl));
  if (!certificate) {
    return false;
  }
  Fingerprint fingerprint;
  try {
    fingerprint = brimlock::sslCertFingerprint(certificate.get(), QCryptographicHash::Sha256);
  } catch (const std::runtime_error &e) {
    brimlock::log("%z1%s", e.what());
    return false;
  }
  certificate.reset();
  if (!fingerprint.isValid()) {
    return false;
  }

  const QString text = brimlock::formatSSLFingerprint(fingerprint.digest, false);
  brimlock::log("%z4peer fingerprint: %s", qUtf8Printable(text));
  ipcSendToClient(QStringLiteral("peerFingerprint"), text);

  FingerprintDatabase db;
  db.read(path);
  if (db.fingerprints().isEmpty() && QFile::exists(path)) {
    brimlock::log("%z1failed to open trusted fingerprints file: %s", qUtf8Printable(path));
    return false;
  }
  if (!db.fingerprints().isEmpty()) {
    brimlock::log("%z4read %d fingerprint(s) from file: %s", static_cast<int>(db.fingerprints().size()),
                  qUtf8Printable(path));
  }
  if (db.isTrusted(fingerprint)) {
    brimlock::log("%z4fingerprint matches trusted fingerprint");
    return true;
  }
  brimlock::log("%z2fingerprint does not match trusted fingerprint");
  return false;
}

bool SecureSocket::showCertificate()
{
  X509Ptr certificate(SSL_get1_peer_certificate(m_ssl));
  if (!certificate) {
    SslLogger::logError("server has no tls certificate");
    return false;
  }
  char *subject = X509_NAME_oneline(X509_get_subject_name(certificate.get()), nullptr, 0);
  brimlock::log("%z3server tls certificate info: %s", subject != nullptr ? subject : "");
  OPENSSL_free(subject);
  return true;
}
