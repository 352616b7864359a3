#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

// The read-only text view of the log panel: every line of the GUI's own log (connected to the
// GUI log keeper at construction) and every core line the window passes on, at most
// kMaxLines of them (the oldest go first). Main thread only.
class LogWidget : public QWidget
{
  Q_OBJECT

public:
  static constexpr int kMaxLines = 10000;

  explicit LogWidget(QWidget *parent);

  // Adds one line as a paragraph of plain text.
  void appendLine(const QString &line);
  // Selects the next (previous) occurrence of the text, ignoring case, wrapping around once at
  // the end (start) of the log; an empty text does nothing.
  void findNext(const QString &text);
  void findPrevious(const QString &text);

  QPlainTextEdit *textEdit() const { return m_textEdit; }

private:
  void find(const QString &text, bool backwards);

  QPlainTextEdit *m_textEdit;
};
