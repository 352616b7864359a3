#include "gui/audio/peers/PeerCertificate.h"

#include <QCryptographicHash>
#include <QSslKey>

namespace brimlock::audio {

bool isAcceptablePeerCertificate(const QSslCertificate &certificate, const QDateTime &now)
{
  if (certificate.isNull() || !certificate.isSelfSigned() || certificate.isBlacklisted()) {
    return false;
  }
  const QDateTime start = certificate.effectiveDate();
  const QDateTime end = certificate.expiryDate();
  if (!start.isValid() || !end.isValid() || start > now || end < now) {
    return false;
  }
  const QSslKey key = certificate.publicKey();
  switch (key.algorithm()) {
  case QSsl::Rsa:
    return key.length() >= 2048;
  case QSsl::Ec:
    return key.length() >= 256;
  default:
    return false;
  }
}

QString peerFingerprint(const QSslCertificate &certificate)
{
  return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

} // namespace brimlock::audio
