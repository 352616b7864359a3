#include "runtime/FileLogOutputter.h"

#include <QFile>

FileLogOutputter::FileLogOutputter(const QString &path) : m_path(path) {}

void FileLogOutputter::open(const QString & /*title*/) {}

void FileLogOutputter::close() {}

bool FileLogOutputter::write(LogLevel::Level /*level*/, const QString &message)
{
  QFile file(m_path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    return true;
  }
  QByteArray line = message.toUtf8();
  line.append('\n');
  file.write(line);
  file.flush();
  const qint64 size = file.size();
  file.close();
  rotate(size);
  return true;
}

void FileLogOutputter::rotate(qint64 size) const
{
  if (size <= kMaxFileSize) {
    return;
  }
  // Failures are left alone: the file keeps growing and the next line tries again.
  const QString older = QStringLiteral("%1.1").arg(m_path);
  QFile::remove(older);
  QFile::rename(m_path, older);
}
