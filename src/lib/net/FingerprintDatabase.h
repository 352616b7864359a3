#pragma once

#include "net/Fingerprint.h"

#include <QList>
#include <QString>

class QTextStream;

// The trusted fingerprints of one trust file ("trusted-servers" or "trusted-clients"),
// one line per fingerprint, in file order. Used by one thread at a time; the core builds a
// fresh database for every check, the GUI writes the files when the user trusts a peer.
class FingerprintDatabase
{
public:
  // Adds the valid fingerprints of the file to the list (the list is not cleared first).
  // A missing or unreadable file leaves the list unchanged.
  void read(const QString &path);
  void readStream(QTextStream &stream);

  // Replaces the file with the list, atomically and with mode 0600: a failed write leaves
  // the old file as it was and returns false. A missing folder is created with mode 0700.
  bool write(const QString &path) const;
  bool writeStream(QTextStream &stream) const;

  void clear();
  void addTrusted(const Fingerprint &fingerprint);
  bool isTrusted(const Fingerprint &fingerprint) const;

  const QList<Fingerprint> &fingerprints() const { return m_fingerprints; }

private:
  QList<Fingerprint> m_fingerprints;
};
