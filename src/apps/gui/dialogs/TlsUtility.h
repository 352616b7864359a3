#pragma once

#include <QByteArray>
#include <QString>

// The local TLS certificate: the PEM file named by "security/certificate", one private key
// followed by one self-signed certificate, read by the core's TLS sockets and the audio control
// channel. Stateless functions; every setting is read at the moment of the call. None throws
// or shows a dialog: a failure is the result plus one line in the GUI log. Main thread.
namespace brimlock::gui::TlsUtility {

// The setting "security/tlsEnabled".
bool isEnabled();

// Whether the first certificate of the file parses and carries an RSA key of exactly the
// configured "security/keySize".
bool isCertValid(const QString &path);

// Length in bits of the file's first RSA private key, or -1.
int getCertKeyLength(const QString &path);

// SHA-256 digest (32 bytes) of the file's first certificate, or empty.
QByteArray certFingerprint(const QString &path);

// Writes a new key (at least 2048 bits) and self-signed certificate to the configured file,
// creating its folders owner-only. The file is replaced whole or not at all, so on failure the
// old certificate stays in use. Every peer must trust the new fingerprint afterwards.
bool generateCertificate();

} // namespace brimlock::gui::TlsUtility
