#pragma once

#include <QDateTime>
#include <QSslCertificate>
#include <QString>

namespace brimlock::audio {

// Whether a peer of the audio control channel may present this certificate: self-signed, not
// on the TLS layer's list of known-compromised certificates, valid at now (UTC) with both
// validity dates readable, and an RSA key of at least 2048 bits or an elliptic-curve key of at
// least 256 bits. Every peer certificate is judged, whatever the TLS layer reported about it.
bool isAcceptablePeerCertificate(const QSslCertificate &certificate, const QDateTime &now);

// The peer id: SHA-256 of the certificate's DER encoding as 64 lower-case hexadecimal digits.
QString peerFingerprint(const QSslCertificate &certificate);

} // namespace brimlock::audio
