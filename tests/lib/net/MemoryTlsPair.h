#pragma once

#include <QFile>
#include <QString>

#include <openssl/err.h>
#include <openssl/ssl.h>

// A TLS client and server joined by an in-memory pipe, both using the certificate and key of one
// PEM file: a real handshake without sockets.
class MemoryTlsPair
{
public:
  // maxVersion is e.g. TLS1_2_VERSION; cipherList (TLS 1.2 ciphers) may be null for the default.
  MemoryTlsPair(const QString &pem, int maxVersion, const char *cipherList = nullptr)
  {
    const QByteArray file = QFile::encodeName(pem);
    m_serverContext = SSL_CTX_new(TLS_server_method());
    m_clientContext = SSL_CTX_new(TLS_client_method());
    SSL_CTX_use_certificate_file(m_serverContext, file.constData(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(m_serverContext, file.constData(), SSL_FILETYPE_PEM);
    SSL_CTX_set_max_proto_version(m_clientContext, maxVersion);
    if (cipherList != nullptr) {
      SSL_CTX_set_cipher_list(m_clientContext, cipherList);
    }
    m_server = SSL_new(m_serverContext);
    m_client = SSL_new(m_clientContext);
    BIO *clientEnd = nullptr;
    BIO *serverEnd = nullptr;
    BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0);
    SSL_set_bio(m_client, clientEnd, clientEnd);
    SSL_set_bio(m_server, serverEnd, serverEnd);
    SSL_set_connect_state(m_client);
    SSL_set_accept_state(m_server);
  }
  ~MemoryTlsPair()
  {
    SSL_free(m_client);
    SSL_free(m_server);
    SSL_CTX_free(m_clientContext);
    SSL_CTX_free(m_serverContext);
    ERR_clear_error();
  }
  MemoryTlsPair(const MemoryTlsPair &) = delete;
  MemoryTlsPair &operator=(const MemoryTlsPair &) = delete;

  bool handshake()
  {
    for (int i = 0; i < 100; ++i) {
      const int c = SSL_do_handshake(m_client);
      const int s = SSL_do_handshake(m_server);
      if (c == 1 && s == 1) {
        return true;
      }
    }
    return false;
  }

  SSL *client() const { return m_client; }
  SSL *server() const { return m_server; }

private:
  SSL_CTX *m_serverContext = nullptr;
  SSL_CTX *m_clientContext = nullptr;
  SSL *m_server = nullptr;
  SSL *m_client = nullptr;
};
