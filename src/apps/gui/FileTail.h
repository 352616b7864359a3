#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <sys/types.h>

class QFileSystemWatcher;

namespace brimlock::gui {

// Follows a text file that another process appends to and announces every complete line
// added after following began. A line still being written (no line feed yet) is kept until its
// end arrives. When the file becomes shorter than what was read (truncated), reading starts
// again at its beginning; when the path comes to name another file (rotated: renamed away and
// made anew), the rest of the old file is read and then the new one from its beginning.
//
// Lives on the main thread and works from its event loop.
class FileTail : public QObject
{
  Q_OBJECT

public:
  FileTail(const QString &filePath, QObject *parent);

  // Follows another file from its current end; an empty path or the one already followed
  // changes nothing.
  void setWatchedFile(const QString &filePath);

signals:
  // One line of the file, without its line terminator.
  void newLine(const QString &line);

public slots:
  void handleFileChanged();

private:
  bool open(const QString &filePath, qint64 from);
  void readAppended();
  void emitCompleteLines();
  void watch();

  QFile m_file;
  QFileSystemWatcher *m_watcher;
  qint64 m_lastPosition = 0;
  QByteArray m_partial;
  dev_t m_device = 0;
  ino_t m_inode = 0;
};

} // namespace brimlock::gui
