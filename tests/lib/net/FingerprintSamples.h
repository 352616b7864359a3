#pragma once

#include "net/Fingerprint.h"

// Valid fingerprints whose digest is one byte repeated.
inline Fingerprint sampleFingerprint(QCryptographicHash::Algorithm algorithm, char fill)
{
  Fingerprint f;
  f.algorithm = algorithm;
  f.digest = QByteArray(algorithm == QCryptographicHash::Sha1 ? 20 : 32, fill);
  return f;
}

inline Fingerprint sha256Of(char fill)
{
  return sampleFingerprint(QCryptographicHash::Sha256, fill);
}

inline Fingerprint sha1Of(char fill)
{
  return sampleFingerprint(QCryptographicHash::Sha1, fill);
}
