#include "net/Fingerprint.h"

#include <QtDebug>

namespace {

const QString kDbPrefix = QStringLiteral("v2:");

// The legacy form: 20 hexadecimal pairs separated by 19 colons.
constexpr int kLegacyLineLength = 59;
constexpr int kLegacyColonCount = 19;

} // namespace

const QString Fingerprint::m_type_sha1 = QStringLiteral("sha1");
const QString Fingerprint::m_type_sha256 = QStringLiteral("sha256");
const QString Fingerprint::m_type_invalid = QStringLiteral("invalid");

bool Fingerprint::isValid() const
{
  return (algorithm == QCryptographicHash::Sha1 && digest.size() == 20) ||
         (algorithm == QCryptographicHash::Sha256 && digest.size() == 32);
}

QString Fingerprint::toDbLine() const
{
  if (!isValid()) {
    qInfo("unable to parse invalid db line");
    return {};
  }
  return QStringLiteral("v2:%1:%2").arg(typeToString(algorithm), QString::fromLatin1(digest.toHex()));
}

Fingerprint Fingerprint::fromDbLine(const QString &line)
{
  Fingerprint result;
  if (line.isEmpty()) {
    return result;
  }
  if (line.startsWith(kDbPrefix)) {
    const QStringList parts = line.split(QLatin1Char(':'));
    if (parts.size() == 3) {
      result.algorithm = typeFromString(parts.at(1));
      result.digest = QByteArray::fromHex(parts.at(2).toLower().toLatin1());
    }
    return result;
  }
  if (line.size() == kLegacyLineLength && line.count(QLatin1Char(':')) == kLegacyColonCount) {
    result.algorithm = QCryptographicHash::Sha1;
    result.digest = QByteArray::fromHex(QString(line).remove(QLatin1Char(':')).toLatin1());
  }
  return result;
}

QString Fingerprint::typeToString(QCryptographicHash::Algorithm algorithm)
{
  switch (algorithm) {
  case QCryptographicHash::Sha256:
    return m_type_sha256;
  case QCryptographicHash::Sha1:
    return m_type_sha1;
  default:
    return m_type_invalid;
  }
}

QCryptographicHash::Algorithm Fingerprint::typeFromString(const QString &name)
{
  const QString lower = name.toLower();
  if (lower == m_type_sha1) {
    return QCryptographicHash::Sha1;
  }
  if (lower == m_type_sha256) {
    return QCryptographicHash::Sha256;
  }
  return static_cast<QCryptographicHash::Algorithm>(0);
}
