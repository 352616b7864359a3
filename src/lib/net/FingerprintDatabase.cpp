#include "net/FingerprintDatabase.h"

#include "net/PrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QtDebug>

void FingerprintDatabase::read(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    return;
  }
  QTextStream stream(&file);
  readStream(stream);
}

void FingerprintDatabase::readStream(QTextStream &stream)
{
  if (stream.device() == nullptr && stream.string() == nullptr) {
    return;
  }
  if (stream.device() != nullptr && !stream.device()->isReadable()) {
    return;
  }
  if (stream.string() != nullptr && stream.string()->isEmpty()) {
    return;
  }
  while (!stream.atEnd()) {
    const QString line = stream.readLine();
    if (line.isEmpty()) {
      continue;
    }
    const Fingerprint fingerprint = Fingerprint::fromDbLine(line);
    if (fingerprint.isValid()) {
      m_fingerprints.append(fingerprint);
    }
  }
}

bool FingerprintDatabase::write(const QString &path) const
{
  QString text;
  QTextStream stream(&text);
  if (!writeStream(stream)) {
    return false;
  }

  QString reason;
  const QString folder = QFileInfo(path).absolutePath();
  if (!brimlock::makePrivateDir(folder)) {
    qWarning("failed to create folder for trusted fingerprints: %s", qUtf8Printable(folder));
    return false;
  }
  if (brimlock::writePrivateFile(path, text.toUtf8(), &reason) != brimlock::PrivateFileResult::Written) {
    qWarning("failed to write trusted fingerprints file %s: %s", qUtf8Printable(path),
             qUtf8Printable(reason));
    return false;
  }
  return true;
}

bool FingerprintDatabase::writeStream(QTextStream &stream) const
{
  if (stream.device() == nullptr && stream.string() == nullptr) {
    return false;
  }
  if (stream.device() != nullptr && !stream.device()->isWritable()) {
    return false;
  }
  for (const Fingerprint &fingerprint : m_fingerprints) {
    stream << fingerprint.toDbLine() << "\n";
  }
  // A device that refused the bytes must not pass for a written file.
  stream.flush();
  return stream.status() == QTextStream::Ok;
}

void FingerprintDatabase::clear()
{
  m_fingerprints.clear();
}

void FingerprintDatabase::addTrusted(const Fingerprint &fingerprint)
{
  if (!isTrusted(fingerprint)) {
    m_fingerprints.append(fingerprint);
  }
}

bool FingerprintDatabase::isTrusted(const Fingerprint &fingerprint) const
{
  return m_fingerprints.contains(fingerprint);
}
