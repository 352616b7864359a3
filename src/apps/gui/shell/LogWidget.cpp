#include "gui/shell/LogWidget.h"

#include "gui/base/PeerText.h"
#include "gui/shell/Logger.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

LogWidget::LogWidget(QWidget *parent) : QWidget(parent), m_textEdit(new QPlainTextEdit(this))
{
  m_textEdit->setReadOnly(true);
  m_textEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_textEdit->document()->setMaximumBlockCount(kMaxLines);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(12);
  m_textEdit->setFont(font);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_textEdit);

  connect(&brimlock::gui::Logger::instance(), &brimlock::gui::Logger::newLine, this, &LogWidget::appendLine);
}

void LogWidget::appendLine(const QString &line)
{
  // appendPlainText never reads markup: a peer's name in a log line stays text; and without
  // direction or control characters it cannot reorder the rest of the line either.
  const QString plain = brimlock::gui::plainLogText(line);
  const brimlock::gui::LogRepeats::Outcome outcome = m_repeats.add(plain);
  if (outcome.repeat) {
    removeRecent(outcome.fromEnd);
  }
  m_textEdit->appendPlainText(outcome.text);
  m_paragraphs.push_back(static_cast<int>(outcome.text.count(QLatin1Char('\n'))) + 1);
  if (m_paragraphs.size() > brimlock::gui::LogRepeats::kWindow) {
    m_paragraphs.pop_front();
  }
}

void LogWidget::removeRecent(int fromEnd)
{
  // The line's paragraphs, counted from the end of the document.
  const auto repeated = m_paragraphs.end() - 1 - fromEnd;
  int after = 0;
  for (auto it = repeated + 1; it != m_paragraphs.end(); ++it) {
    after += *it;
  }
  const int paragraphs = *repeated;
  m_paragraphs.erase(repeated);
  QTextDocument *document = m_textEdit->document();
  const QTextBlock first = document->findBlockByNumber(document->blockCount() - after - paragraphs);
  const QTextBlock last = document->findBlockByNumber(document->blockCount() - after - 1);
  if (!first.isValid() || !last.isValid()) {
    return;
  }
  // The line goes with the line break before it, or, for the first line, the one after it.
  QTextCursor cursor(first);
  if (first.previous().isValid()) {
    cursor.setPosition(first.position() - 1);
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
  } else if (last.next().isValid()) {
    cursor.setPosition(last.next().position(), QTextCursor::KeepAnchor);
  } else {
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  }
  cursor.removeSelectedText();
}

void LogWidget::findNext(const QString &text)
{
  find(text, false);
}

void LogWidget::findPrevious(const QString &text)
{
  find(text, true);
}

void LogWidget::find(const QString &text, bool backwards)
{
  if (text.isEmpty()) {
    return;
  }
  const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  if (m_textEdit->find(text, flags)) {
    return;
  }
  m_textEdit->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
  m_textEdit->find(text, flags);
}
