#pragma once

#include "net/SecurityLevel.h"
#include "net/TCPSocket.h"
#include "net/TlsPaths.h"
#include "runtime/Mutex.h"

#include <QString>

#include <openssl/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A TCP connection whose bytes pass through TLS (OpenSSL, TLS 1.2 or 1.3).
//
// The client connects over TCP and then runs the TLS client handshake; an accepted socket runs
// the server handshake. Both run step by step in multiplexer jobs, never blocking a thread. Every
// certificate is accepted during the handshake; trust comes afterwards from the SHA-256
// fingerprint of the peer's certificate, which must be listed in the trusted-servers file (the
// client, always) or the trusted-clients file (the server, at PeerAuth). The peer's fingerprint is
// sent to the GUI as "peerFingerprint" before each trust decision, the negotiated protocol as
// "secureSocket" after each successful handshake.
//
// Events, in addition to those of TCPSocket, addressed to getEventTarget(): SocketSecureConnected
// when the client handshake and check succeed; ClientAccepted when the server handshake (and check)
// succeed; ClientAcceptFailed when it fails; SocketConnectionFailed (with the TLS reason) when the
// client handshake or its check fails. Every TLS failure ends the connection for good with one
// disconnect notice (SocketDisconnected, then StreamInputShutdown); bytes already decrypted stay
// readable, and later writes report StreamOutputError.
//
// Threads: handshake steps and writes run with the socket's mutex held (writes on the multiplexer's
// thread or the writer's), and take the TLS mutex inside it (lock order: socket, TLS, event queue,
// log). Reads decrypt on the multiplexer's thread with the TLS mutex only, record by record, and
// take the socket's mutex afterwards to queue the plaintext and report a failure, so that the user
// reads buffered input without waiting for a decryption. initSsl and loadCertificate run on the
// core thread with the TLS mutex only.
class SecureSocket : public TCPSocket
{
public:
  SecureSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer, IArchNetwork::AddressFamily family,
               SecurityLevel level, TlsPaths paths);
  // Adopts an accepted handle; nothing is serviced until secureAccept.
  SecureSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer, ArchSocket socket,
               SecurityLevel level, TlsPaths paths);
  ~SecureSocket() override;

  // Makes a fresh TLS context for the server or the client side.
  void initSsl(bool server);
  // Loads the certificate and its key from one PEM file into the context; false (with the reason
  // logged) when either is missing, unreadable or they do not match.
  bool loadCertificate(const QString &path);
  // Puts a certificate and its key, read from their file before, into the context; false (with the
  // reason logged) when either is missing or they do not match.
  bool useCertificate(X509 *certificate, EVP_PKEY *key);

  // Starts the client (or server) handshake job.
  void secureConnect();
  void secureAccept();
  // The server handshake job, for the listener to register together with its own (the socket then
  // runs as after secureAccept).
  ISocketMultiplexerJob *secureAcceptJob();
  // Posts the disconnect notice: SocketDisconnected, then StreamInputShutdown.
  void disconnect();

  bool isSecureReady() const { return m_secureReady; }

  // ISocket, IDataSocket
  void close() override;
  void connect(const NetworkAddress &address) override;
  bool isFatal() const override { return m_fatal; }

protected:
  ISocketMultiplexerJob *newJob() override;
  JobResult doRead() override;
  JobResult doWrite() override;

private:
  void initContext(bool server);
  bool useCertificateLocked(X509 *certificate, EVP_PKEY *key);
  void freeSSL();
  void handleTCPConnected();
  ISocketMultiplexerJob *handshakeJob(bool server);
  ISocketMultiplexerJob *serviceConnect(ISocketMultiplexerJob *job, bool read, bool write, bool error);
  ISocketMultiplexerJob *serviceAccept(ISocketMultiplexerJob *job, bool read, bool write, bool error);
  // One handshake step when the poll reported the socket ready; the job unchanged otherwise.
  ISocketMultiplexerJob *serviceHandshake(ISocketMultiplexerJob *job, bool server, bool ready);
  int secureConnect(int socket);
  int secureAccept(int socket);
  int handshakeStep(int socket, bool server);
  bool makeConnection(int socket);
  int secureWrite(const void *buffer, int size, int &wrote);
  // Sends the records gathered by the writes: 1 when all are out, 0 when the socket takes no more
  // for now, -1 when the connection failed (reported).
  int flushRecords();
  // Sends the records of a write that OpenSSL accepted, whose plaintext (the first `written` bytes
  // of the queue) leaves the queue once they are all out.
  JobResult sendRecords(uint32_t written);
  // From the end of the handshake: the records of a write are gathered for one platform call.
  void gatherRecords();
  void checkResult(int status, int &retry);
  // Why the connection failed, in words (and logged), from the result of a failed TLS call; with
  // the TLS mutex held.
  std::string failureReason(int error, int status);

  // What one decryption pass gave.
  struct Decryption
  {
    size_t size = 0;
    // The chunk was filled: more may be waiting.
    bool full = false;
    // OpenSSL holds bytes it has taken from the socket and not yet handed out.
    bool pending = false;
    // The connection failed after the bytes decrypted; why, for fail().
    bool failure = false;
    std::string reason;
  };
  // Decrypts into the chunk as much as it takes without waiting, or when draining only what
  // OpenSSL already holds (and the rest of a record it has begun); runs without the socket's mutex
  // and takes the TLS mutex for each record.
  Decryption decrypt(std::vector<uint8_t> &chunk, bool drain);
  // The room of the first chunk of a read; with the socket's mutex held.
  size_t firstChunkRoom();
  // Ends the connection for good; a client whose handshake has not finished
  // also gets SocketConnectionFailed with the reason and its kind.
  void fail(const std::string &reason, ConnectFailure::Kind kind = ConnectFailure::Kind::Secure);
  // fail() with a reason from failureReason.
  void failWith(const std::string &reason);
  bool verifyCertFingerprint(const QString &path);
  bool showCertificate();

  // Guards the context and the connection.
  Mutex m_tlsMutex;
  SSL_CTX *m_context = nullptr;
  SSL *m_ssl = nullptr;
  std::atomic<bool> m_secureReady{false};
  std::atomic<bool> m_fatal{false};
  SecurityLevel m_securityLevel;
  TlsPaths m_paths;
  bool m_server = false;
  // What the handshake waits for next: the interests of the next handshake job.
  bool m_handshakeRead = true;
  bool m_handshakeWrite = true;
  // A TLS write that must be repeated with exactly the same bytes.
  bool m_writeRetryPending = false;
  int m_retryLength = 0;
  // The plaintext whose records OpenSSL accepted but that are not all out yet.
  uint32_t m_unflushed = 0;
  // The chunk decrypted into; used by the multiplexer's thread only.
  std::vector<uint8_t> m_decrypted;
};
