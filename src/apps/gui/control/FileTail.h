#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

class QFileSystemWatcher;

namespace brimlock::gui {

// Follows a text file that another process appends to and emits each new line, without its
// line terminator. What the file holds when it is first followed is skipped. A line is emitted
// once its line feed has been written; a file that shrank is read again from its start, and a
// file replaced at the same path (a rotated log) is followed from the start of the new file.
//
// GUI main thread; runs from its event loop.
class FileTail : public QObject
{
  Q_OBJECT

public:
  FileTail(const QString &path, QObject *parent);

  // Follows another file from its current end; an empty path or the one followed changes nothing.
  void setWatchedFile(const QString &path);

public slots:
  void handleFileChanged();

signals:
  void newLine(const QString &line);

private:
  bool open(const QString &path);
  void unwatch();
  // Whether the path now names another file than the one open.
  bool replaced() const;

  QFile m_file;
  QFileSystemWatcher *m_watcher;
  qint64 m_position = 0;
  QByteArray m_partial;
};

} // namespace brimlock::gui
