#pragma once

#include "net/Fingerprint.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <openssl/types.h>

// Certificate helpers shared by the TLS sockets of the core and by the GUI. They may run
// on any thread and report failures by std::runtime_error.
namespace brimlock {

// Two upper-case hexadecimal digits per byte, ":" between bytes when separators is true.
QString formatSSLFingerprint(const QByteArray &digest, bool separators);

// The Sha1 or Sha256 digest of the certificate's DER encoding.
Fingerprint sslCertFingerprint(const X509 *certificate, QCryptographicHash::Algorithm algorithm);

// The digest of the first certificate in a PEM file (the key may come before it).
Fingerprint pemFileFingerprint(const QString &path, QCryptographicHash::Algorithm algorithm);

// Makes a new RSA key of the given size and a self-signed certificate for it (serial 1,
// CN "Tolvane", valid 365 days, SHA-256) and stores both in one PEM file, key first. The
// file is replaced atomically with mode 0600, so a failed run leaves the old file intact.
void generatePemSelfSignedCert(const QString &path, int keySize);

} // namespace brimlock
