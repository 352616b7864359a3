#include "net/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimlock {

namespace {

QString errnoText()
{
  return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray &data)
{
  const char *p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = EIO;
      }
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

// Makes the rename itself durable; a folder that cannot be synced is not an error.
void syncFolder(const QByteArray &folder)
{
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

} // namespace

PrivateFileResult writePrivateFile(const QString &path, const QByteArray &data, QString *reason)
{
  const QByteArray target = QFile::encodeName(path);
  QByteArray temp = target + ".XXXXXX";
  // mkostemp creates the file exclusively with mode 0600, whatever the umask.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    if (reason != nullptr) {
      *reason = errnoText();
    }
    return PrivateFileResult::OpenFailed;
  }

  bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok && ::rename(temp.constData(), target.constData()) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(temp.constData());
    errno = savedErrno;
    if (reason != nullptr) {
      *reason = errnoText();
    }
    return PrivateFileResult::WriteFailed;
  }
  syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()));
  return PrivateFileResult::Written;
}

bool makePrivateDir(const QString &path)
{
  const QString absolute = QDir(path).absolutePath();
  if (QFileInfo(absolute).isDir()) {
    return true;
  }
  const QString parent = QFileInfo(absolute).path();
  if (parent != absolute && !makePrivateDir(parent)) {
    return false;
  }
  if (::mkdir(QFile::encodeName(absolute).constData(), S_IRWXU) != 0 && errno != EEXIST) {
    return false;
  }
  return QFileInfo(absolute).isDir();
}

} // namespace brimlock
