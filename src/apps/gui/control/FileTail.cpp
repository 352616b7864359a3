#include "gui/control/FileTail.h"

#include <QDebug>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <sys/stat.h>

namespace brimlock::gui {

FileTail::FileTail(const QString &path, QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this))
{
  setWatchedFile(path);
  connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FileTail::handleFileChanged);
  // A file rotated away is replaced by a new one at the same path: its folder shows when.
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileTail::handleFileChanged);
}

void FileTail::setWatchedFile(const QString &path)
{
  if (path.isEmpty() || path == m_file.fileName()) {
    return;
  }
  if (m_file.isOpen()) {
    unwatch();
    m_file.close();
  }
  if (!open(path)) {
    return;
  }
  qDebug().noquote() << QStringLiteral("starting file tail: \"%1\"").arg(path);
  m_position = m_file.size();
}

bool FileTail::open(const QString &path)
{
  m_partial.clear();
  m_position = 0;
  m_file.setFileName(path);
  if (!m_file.open(QIODevice::ReadOnly)) {
    qCritical().noquote() << QStringLiteral("failed to open file for tail: \"%1\"").arg(path);
    return false;
  }
  m_watcher->addPath(path);
  m_watcher->addPath(QFileInfo(path).absolutePath());
  return true;
}

void FileTail::unwatch()
{
  const QStringList paths = m_watcher->files() + m_watcher->directories();
  if (!paths.isEmpty()) {
    m_watcher->removePaths(paths);
  }
}

bool FileTail::replaced() const
{
  struct stat open = {};
  struct stat named = {};
  if (::fstat(m_file.handle(), &open) != 0) {
    return true;
  }
  if (::stat(QFile::encodeName(m_file.fileName()).constData(), &named) != 0) {
    // Gone for now: keep what is open until a new file appears.
    return false;
  }
  return open.st_ino != named.st_ino || open.st_dev != named.st_dev;
}

void FileTail::handleFileChanged()
{
  if (!m_file.isOpen()) {
    return;
  }
  if (replaced()) {
    const QString path = m_file.fileName();
    unwatch();
    m_file.close();
    if (!open(path)) {
      return;
    }
  } else if (!m_watcher->files().contains(m_file.fileName())) {
    m_watcher->addPath(m_file.fileName());
  }
  if (m_file.size() < m_position) {
    // Truncated: what is there now was written after the cut.
    m_position = 0;
    m_partial.clear();
  }
  if (!m_file.seek(m_position)) {
    return;
  }
  m_partial += m_file.readAll();
  m_position = m_file.pos();
  qsizetype end = 0;
  while ((end = m_partial.indexOf('\n')) >= 0) {
    QByteArray line = m_partial.left(end);
    m_partial.remove(0, end + 1);
    if (line.endsWith('\r')) {
      line.chop(1);
    }
    emit newLine(QString::fromUtf8(line));
  }
}

} // namespace brimlock::gui
