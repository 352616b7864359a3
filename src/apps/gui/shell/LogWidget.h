#pragma once

#include "gui/base/LogRepeats.h"

#include <QString>
#include <QWidget>

#include <deque>

class QPlainTextEdit;

// The read-only text view of the log panel: every line of the GUI's own log (connected to the
// GUI log keeper at construction) and every core line the window passes on, at most
// kMaxLines of them (the oldest go first). A line that repeats one of the last few shown
// (apart from its time stamp) is shown once, with its count (LogRepeats). Main thread only.
class LogWidget : public QWidget
{
  Q_OBJECT

public:
  static constexpr int kMaxLines = 10000;

  explicit LogWidget(QWidget *parent);

  // Adds one line as a paragraph of plain text; a line it repeats leaves its place and the new
  // one carries the count.
  void appendLine(const QString &line);
  // Selects the next (previous) occurrence of the text, ignoring case, wrapping around once at
  // the end (start) of the log; an empty text does nothing.
  void findNext(const QString &text);
  void findPrevious(const QString &text);

  QPlainTextEdit *textEdit() const { return m_textEdit; }

private:
  void find(const QString &text, bool backwards);
  // Removes the line shown `fromEnd` lines before the newest (LogRepeats::Outcome).
  void removeRecent(int fromEnd);

  QPlainTextEdit *m_textEdit;
  brimlock::gui::LogRepeats m_repeats;
  // How many paragraphs each of the last LogRepeats::kWindow lines takes (a line may carry its
  // source location on a second one), the newest last.
  std::deque<int> m_paragraphs;
};
