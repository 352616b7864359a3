#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// The digest of a peer's certificate together with the hash algorithm that made it.
// Peers that talk over TLS trust each other by this value. A plain value: copy freely,
// use on any thread.
struct Fingerprint
{
  static const QString m_type_sha1;
  static const QString m_type_sha256;
  static const QString m_type_invalid;

  // Only Sha1 and Sha256 are meaningful; a fingerprint that failed to parse carries 0.
  QCryptographicHash::Algorithm algorithm = static_cast<QCryptographicHash::Algorithm>(0);
  QByteArray digest;

  // SHA-1 with 20 digest bytes or SHA-256 with 32.
  bool isValid() const;

  // The trust-file line "v2:<algorithm>:<lower-case hex>"; empty for an invalid fingerprint.
  QString toDbLine() const;

  // Parses a current ("v2:...") or legacy (colon-separated SHA-1) trust-file line.
  // The result may be invalid; callers check isValid().
  static Fingerprint fromDbLine(const QString &line);

  static QString typeToString(QCryptographicHash::Algorithm algorithm);
  static QCryptographicHash::Algorithm typeFromString(const QString &name);

  bool operator==(const Fingerprint &other) const = default;
};
