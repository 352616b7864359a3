#pragma once

#include "net/Fingerprint.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <openssl/types.h>

#include <memory>

// Certificate helpers shared by the TLS sockets of the core and by the GUI. They may run
// on any thread and report failures by std::runtime_error.
namespace brimlock {

// Two upper-case hexadecimal digits per byte, ":" between bytes when separators is true.
QString formatSSLFingerprint(const QByteArray &digest, bool separators);

// The Sha1 or Sha256 digest of the certificate's DER encoding.
Fingerprint sslCertFingerprint(const X509 *certificate, QCryptographicHash::Algorithm algorithm);

// The digest of the first certificate in a PEM file (the key may come before it).
Fingerprint pemFileFingerprint(const QString &path, QCryptographicHash::Algorithm algorithm);

// The digest of the first certificate in PEM text.
Fingerprint pemTextFingerprint(const QByteArray &pem, QCryptographicHash::Algorithm algorithm);

// What the first certificate of a PEM file holds, for checks that report rather than throw.
// The path is taken literally. Other blocks (the private key) may come before the certificate.
struct PemCertificateInfo
{
  enum class Status {
    NoCertificate, // the file cannot be read or holds no certificate
    Unparsable,    // the first certificate does not parse
    NoPublicKey,   // it parses but its public key cannot be read
    Valid,
  };
  Status status = Status::NoCertificate;
  // Length of the public key in bits and whether it is an RSA key; set when Valid.
  int keyBits = -1;
  bool rsaKey = false;
  // SHA-256 digest of the certificate's DER encoding; set when Valid or NoPublicKey.
  QByteArray sha256;
};
PemCertificateInfo readPemCertificate(const QString &path);

struct X509Free
{
  void operator()(X509 *certificate) const;
};
struct EvpKeyFree
{
  void operator()(EVP_PKEY *key) const;
};
// A certificate and a private key, owned.
struct PemCredentials
{
  std::unique_ptr<X509, X509Free> certificate;
  std::unique_ptr<EVP_PKEY, EvpKeyFree> key;
};
// The first certificate and the private key of a PEM file, read as a TLS context reads them from
// the file: each null when the file holds none that can be read, with the reasons left queued in
// the TLS library.
PemCredentials readPemCredentials(const QString &path);

// Length in bits of the first unencrypted RSA private key of a PEM file, or -1. opened (when
// given) tells whether the file could be read at all.
int pemFileRsaKeyBits(const QString &path, bool *opened = nullptr);

// The digest as upper-case hexadecimal, ":" between bytes, eight bytes a line, lines separated
// by a line feed (none at the end); empty for an empty digest.
QString formatSSLFingerprintColumns(const QByteArray &digest);

// The digest as a random-art picture (the drunken-bishop walk on a 17 by 9 field) in a
// double-line box: 11 lines of 19 characters separated by line feeds, none at the end.
QString generateFingerprintArt(const QByteArray &digest);

// Makes a new RSA key of the given size and a self-signed certificate for it (serial 1,
// CN "Tolvane", valid 365 days, SHA-256) and stores both in one PEM file, key first. The
// file is replaced atomically with mode 0600, so a failed run leaves the old file intact.
void generatePemSelfSignedCert(const QString &path, int keySize);

// Keeps the crypto library's state until the process ends instead of freeing it in an exit
// handler. Threads of other libraries (the media machinery's pooled threads) are still alive
// at exit and keep per-thread crypto state that only their own exit can free; freed beneath
// them, a late one would use freed state. Works only as the first call into the library.
void keepCryptoStateUntilExit();

} // namespace brimlock
