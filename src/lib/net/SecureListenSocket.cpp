#include "net/SecureListenSocket.h"

#include "net/SecureSocket.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkException.h"
#include "runtime/Log.h"

#include <QFile>

#include <openssl/err.h>

#include <ctime>

namespace {

// How long after it was last written a file's times are trusted to show the next change.
constexpr time_t kSettledSeconds = 2;

// Whether the file is still the one described by the earlier status: same file, same size, not
// written or replaced since.
bool sameFile(const struct stat &earlier, const struct stat &now)
{
  return earlier.st_dev == now.st_dev && earlier.st_ino == now.st_ino && earlier.st_size == now.st_size &&
         earlier.st_mtim.tv_sec == now.st_mtim.tv_sec && earlier.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
         earlier.st_ctim.tv_sec == now.st_ctim.tv_sec && earlier.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

} // namespace

SecureListenSocket::SecureListenSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer,
                                       IArchNetwork::AddressFamily family, SecurityLevel level,
                                       TlsPaths paths)
    : TCPListenSocket(events, socketMultiplexer, family), m_securityLevel(level), m_paths(std::move(paths))
{
}

SecureListenSocket::~SecureListenSocket() = default;

std::unique_ptr<IDataSocket> SecureListenSocket::accept()
{
  if (getSocket() == nullptr) {
    return nullptr;
  }
  std::unique_ptr<SecureSocket> socket;
  try {
    std::string peerHost;
    ArchSocket handle = acceptHandle(peerHost);
    if (handle != nullptr) {
      socket = std::make_unique<SecureSocket>(getEvents(), getSocketMultiplexer(), handle, m_securityLevel,
                                              m_paths);
      socket->setPeerHost(peerHost);
      socket->initSsl(true);
    }
  } catch (const ArchNetworkException &e) {
    brimlock::log("%z4error accepting connection: %s", e.what());
    setListeningJob();
    return nullptr;
  } catch (...) {
    setListeningJob();
    throw;
  }
  if (socket == nullptr) {
    setListeningJob();
    return nullptr;
  }
  // A file that cannot be used is read by the socket itself, which tells why.
  bool loaded = false;
  try {
    const Credentials *credentials = currentCredentials();
    loaded = credentials != nullptr
                 ? socket->useCertificate(credentials->pem.certificate.get(), credentials->pem.key.get())
                 : socket->loadCertificate(m_paths.certificate);
  } catch (...) {
    setListeningJob();
    throw;
  }
  if (!loaded) {
    setListeningJob();
    return nullptr;
  }
  // Listening again and the handshake in one hand-off to the multiplexer.
  setListeningJob(socket.get(), socket->secureAcceptJob());
  return socket;
}

const SecureListenSocket::Credentials *SecureListenSocket::currentCredentials()
{
  const QByteArray path = QFile::encodeName(m_paths.certificate);
  struct stat now = {};
  if (path.isEmpty() || ::stat(path.constData(), &now) != 0) {
    m_credentials = Credentials();
    return nullptr;
  }
  if (m_credentials.pem.certificate && m_credentials.settled && sameFile(m_credentials.file, now)) {
    return &m_credentials;
  }
  m_credentials = Credentials();
  brimlock::PemCredentials pem = brimlock::readPemCredentials(m_paths.certificate);
  ERR_clear_error();
  if (!pem.certificate || !pem.key) {
    return nullptr;
  }
  m_credentials.file = now;
  m_credentials.settled = ::time(nullptr) - now.st_mtim.tv_sec >= kSettledSeconds;
  m_credentials.pem = std::move(pem);
  return &m_credentials;
}
