#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace brimlock::gui {

// The GUI log: every Qt message of the program becomes one line with a time stamp and a level
// word, written to standard output (debug, info) or standard error (warning and worse) and
// announced by newLine for the log panel. Debug lines appear only while "log/guiDebug" is on,
// and a few known harmless messages count as debug whatever their level.
//
// One instance for the whole program (instance()), created on first use and never destroyed.
// handleMessage runs on the thread that raised the message, so newLine is emitted there too:
// receivers on the main thread get it queued. The settings are read on the main thread, which
// must be the one that first asks for the instance.
class Logger : public QObject
{
  Q_OBJECT

public:
  static Logger &instance();

  // Formats, prints and announces one message; `location` is "file:line" or empty.
  void handleMessage(QtMsgType type, const QString &location, const QString &message);

  // Whether the text is one of the messages that are always treated as debug.
  static bool isDemoted(const QString &message);

signals:
  // One formatted line, without its final line feed.
  void newLine(const QString &line);

private slots:
  void settingChanged(const QString &key);

private:
  Logger();

  std::atomic_bool m_guiDebug{false};
};

// Writes "[time] LEVEL: message" (and a second line with a tab and the location when there is
// one) to the stream and returns it without the final line feed.
QString printLine(FILE *out, const QString &levelWord, const QString &message, const QString &location);

} // namespace brimlock::gui
