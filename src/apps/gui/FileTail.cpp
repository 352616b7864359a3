#include "gui/FileTail.h"

#include <QDebug>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <sys/stat.h>

namespace brimlock::gui {

namespace {

// The identity of the file a path names now; false when it names none.
bool identityOf(const QString &path, dev_t &device, ino_t &inode)
{
  struct stat info
  {
  };
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    return false;
  }
  device = info.st_dev;
  inode = info.st_ino;
  return true;
}

} // namespace

FileTail::FileTail(const QString &filePath, QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this))
{
  setWatchedFile(filePath);
  connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FileTail::handleFileChanged);
  // A rotated file disappears from the watcher; its folder tells when it is made anew.
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileTail::handleFileChanged);
}

void FileTail::setWatchedFile(const QString &filePath)
{
  if (filePath.isEmpty() || filePath == m_file.fileName()) {
    return;
  }
  const QStringList watched = m_watcher->files() + m_watcher->directories();
  if (!watched.isEmpty()) {
    m_watcher->removePaths(watched);
  }
  m_file.close();
  m_partial.clear();
  if (!open(filePath, -1)) {
    return;
  }
  qDebug().noquote() << "starting file tail:" << QStringLiteral("\"%1\"").arg(filePath);
  watch();
}

bool FileTail::open(const QString &filePath, qint64 from)
{
  m_file.setFileName(filePath);
  if (!m_file.open(QIODevice::ReadOnly)) {
    qCritical().noquote() << "failed to open file for tail:" << QStringLiteral("\"%1\"").arg(filePath);
    return false;
  }
  identityOf(filePath, m_device, m_inode);
  m_lastPosition = from < 0 ? m_file.size() : from;
  return true;
}

void FileTail::watch()
{
  const QString path = m_file.fileName();
  if (QFileInfo::exists(path) && !m_watcher->files().contains(path)) {
    m_watcher->addPath(path);
  }
  const QString folder = QFileInfo(path).absolutePath();
  if (!m_watcher->directories().contains(folder)) {
    m_watcher->addPath(folder);
  }
}

void FileTail::handleFileChanged()
{
  if (!m_file.isOpen()) {
    return;
  }
  // What was appended before a rotation still belongs to the old file.
  readAppended();

  dev_t device = 0;
  ino_t inode = 0;
  const QString path = m_file.fileName();
  if (!identityOf(path, device, inode)) {
    // Rotated away and not made anew yet: the folder's change brings us back.
    return;
  }
  if (device != m_device || inode != m_inode) {
    m_file.close();
    m_partial.clear();
    if (!open(path, 0)) {
      return;
    }
    readAppended();
  }
  watch();
}

void FileTail::readAppended()
{
  if (m_file.size() < m_lastPosition) {
    // Truncated: what is there now was written after the cut.
    m_lastPosition = 0;
    m_partial.clear();
  }
  if (!m_file.seek(m_lastPosition)) {
    return;
  }
  m_partial += m_file.readAll();
  m_lastPosition = m_file.pos();
  emitCompleteLines();
}

void FileTail::emitCompleteLines()
{
  qsizetype start = 0;
  for (qsizetype end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n', start)) {
    qsizetype length = end - start;
    if (length > 0 && m_partial.at(end - 1) == '\r') {
      --length;
    }
    emit newLine(QString::fromUtf8(m_partial.constData() + start, length));
    start = end + 1;
  }
  m_partial.remove(0, start);
}

} // namespace brimlock::gui
