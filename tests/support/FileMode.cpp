#include "FileMode.h"

#include <QFile>

#include <sys/stat.h>

int fileMode(const QString &path)
{
  struct stat st
  {
  };
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    return -1;
  }
  return static_cast<int>(st.st_mode & 07777);
}
