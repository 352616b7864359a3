#include "net/SslLogger.h"

#include "net/IpcSend.h"
#include "runtime/Log.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <QString>

#include <array>
#include <cstring>

namespace {

constexpr int kCipherDescriptionSize = 128;
constexpr int kErrorTextSize = 65535;

bool logLevelAtLeast(LogLevel::Level level)
{
  return Log::getInstance()->getFilter() >= level;
}

// One cipher's description without its final line feed.
std::string describe(const SSL_CIPHER *cipher)
{
  std::array<char, kCipherDescriptionSize> buffer{};
  SSL_CIPHER_description(cipher, buffer.data(), static_cast<int>(buffer.size()));
  std::string text(buffer.data());
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

void logCipherList(const STACK_OF(SSL_CIPHER) * ciphers, const char *header, const char *missing)
{
  if (ciphers == nullptr) {
    brimlock::log(missing);
    return;
  }
  brimlock::log(header);
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    brimlock::log("%z5%s", describe(sk_SSL_CIPHER_value(ciphers, i)).c_str());
  }
}

} // namespace

void SslLogger::logSecureLibInfo()
{
  if (!logLevelAtLeast(LogLevel::Level::Debug)) {
    return;
  }
  brimlock::log("%z4openssl version: %s", OpenSSL_version(OPENSSL_VERSION));
  brimlock::log("%z5openssl flags: %s", OpenSSL_version(OPENSSL_CFLAGS));
  brimlock::log("%z5openssl built on: %s", OpenSSL_version(OPENSSL_BUILT_ON));
  brimlock::log("%z5openssl platform: %s", OpenSSL_version(OPENSSL_PLATFORM));
  brimlock::log("%z5openssl dir: %s", OpenSSL_version(OPENSSL_DIR));
}

void SslLogger::logSecureCipherInfo(const SSL *ssl)
{
  if (ssl == nullptr || !logLevelAtLeast(LogLevel::Level::Verbose)) {
    return;
  }
  logCipherList(SSL_get_ciphers(ssl), "%z5available local ciphers:", "%z5local cipher list not available");
  logCipherList(SSL_get_client_ciphers(ssl),
                "%z5available remote ciphers:", "%z5remote cipher list not available");
}

void SslLogger::logSecureConnectInfo(const SSL *ssl)
{
  if (ssl == nullptr) {
    return;
  }
  const SSL_CIPHER *cipher = SSL_get_current_cipher(ssl);
  if (cipher == nullptr) {
    brimlock::log("%z1could not get secure socket cipher");
    return;
  }
  brimlock::log("%z4openssl cipher: %s",
                QString::fromStdString(describe(cipher)).trimmed().toUtf8().constData());

  // The cipher's description names the oldest protocol the cipher works with (TLS 1.2
  // ciphers say "TLSv1.2" on a TLS 1.3 connection too); report what was negotiated.
  const char *protocol = SSL_get_version(ssl);
  brimlock::log("%z4network encryption protocol: %s", protocol);
  ipcSendToClient(QStringLiteral("secureSocket"), QString::fromLatin1(protocol));
}

void SslLogger::logError(const std::string &text)
{
  if (!text.empty()) {
    brimlock::log("%z1secure socket error: %s", text.c_str());
  }
  const unsigned long error = ERR_get_error();
  if (error != 0) {
    std::string buffer(kErrorTextSize, '\0');
    ERR_error_string_n(error, buffer.data(), buffer.size());
    brimlock::log("%z1openssl error: %s", buffer.c_str());
  }
}

void SslLogger::logErrorByCode(int code, int attempt)
{
  switch (code) {
  case SSL_ERROR_NONE:
    break;
  case SSL_ERROR_SSL:
    brimlock::log("%z1tls error occurred (generic failure)");
    break;
  case SSL_ERROR_WANT_READ:
    brimlock::log("%z5want to read, error=%d, attempt=%d", code, attempt);
    break;
  case SSL_ERROR_WANT_WRITE:
    brimlock::log("%z5want to write, error=%d, attempt=%d", code, attempt);
    break;
  case SSL_ERROR_SYSCALL:
    brimlock::log("%z1tls error occurred (system call failure)");
    break;
  case SSL_ERROR_ZERO_RETURN:
    brimlock::log("%z4tls connection closed");
    break;
  case SSL_ERROR_WANT_CONNECT:
    brimlock::log("%z5want to connect, error=%d, attempt=%d", code, attempt);
    break;
  case SSL_ERROR_WANT_ACCEPT:
    brimlock::log("%z5want to accept, error=%d, attempt=%d", code, attempt);
    break;
  default:
    brimlock::log("%z1tls error occurred (unknown failure)");
    break;
  }
}
