#include "gui/dialogs/TlsUtility.h"

#include "net/PrivateFile.h"
#include "net/SecureUtils.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace brimlock::gui::TlsUtility {

namespace {

constexpr int kMinimumKeySize = 2048;

QString pathMessage(const char *text, const QString &path)
{
  return QCoreApplication::translate("TlsUtility", text).arg(path);
}

} // namespace

bool isEnabled()
{
  return Settings::value(Settings::Security::TlsEnabled).toBool();
}

bool isCertValid(const QString &path)
{
  const PemCertificateInfo certificate = readPemCertificate(path);
  switch (certificate.status) {
  case PemCertificateInfo::Status::NoCertificate:
    qDebug().noquote() << pathMessage("failed to read key from certificate file: %1", path);
    return false;
  case PemCertificateInfo::Status::Unparsable:
    qDebug().noquote() << pathMessage("failed to parse certificate file: %1", path);
    return false;
  case PemCertificateInfo::Status::NoPublicKey:
    qDebug().noquote() << pathMessage("failed to read key from certificate file: %1", path);
    return false;
  case PemCertificateInfo::Status::Valid:
    break;
  }
  // The size is checked before the algorithm: a key of another kind and length reports its size.
  if (certificate.keyBits != Settings::value(Settings::Security::KeySize).toInt()) {
    qDebug("key detected is the incorrect size");
    return false;
  }
  if (!certificate.rsaKey) {
    qDebug().noquote() << pathMessage("failed to read RSA key from certificate file: %1", path);
    return false;
  }
  return true;
}

int getCertKeyLength(const QString &path)
{
  bool opened = false;
  const int bits = pemFileRsaKeyBits(path, &opened);
  if (!opened) {
    qDebug().noquote() << pathMessage("failed to read key from certificate file: %1", path);
  } else if (bits < 0) {
    qDebug().noquote() << pathMessage("failed to parse certificate file: %1", path);
  }
  return bits;
}

QByteArray certFingerprint(const QString &path)
{
  const PemCertificateInfo certificate = readPemCertificate(path);
  switch (certificate.status) {
  case PemCertificateInfo::Status::NoCertificate:
    qDebug().noquote() << pathMessage("failed to read key from certificate file: %1", path);
    return {};
  case PemCertificateInfo::Status::Unparsable:
    qWarning().noquote() << pathMessage("failed to parse certificate file: %1", path);
    return {};
  case PemCertificateInfo::Status::NoPublicKey:
  case PemCertificateInfo::Status::Valid:
    break;
  }
  return certificate.sha256;
}

bool generateCertificate()
{
  qDebug("generating tls certificate, all clients must trust the new fingerprint");
  const int keySize = std::max(Settings::value(Settings::Security::KeySize).toInt(), kMinimumKeySize);
  const QString path = Settings::value(Settings::Security::Certificate).toString();

  // The folder holds the private key: made readable by its owner only.
  if (!makePrivateDir(QFileInfo(path).absolutePath())) {
    qCritical("failed to create directory for tls certificate");
    return false;
  }
  try {
    generatePemSelfSignedCert(path, keySize);
  } catch (const std::exception &e) {
    qCritical("failed to generate self-signed pem cert: %s", e.what());
    return false;
  }
  qDebug("tls certificate generated");
  return true;
}

} // namespace brimlock::gui::TlsUtility
