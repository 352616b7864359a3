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
  if (!outcome.repeat) {
    m_textEdit->appendPlainText(plain);
    m_paragraphs.push_back(static_cast<int>(plain.count(QLatin1Char('\n'))) + 1);
    if (m_paragraphs.size() > brimlock::gui::LogRepeats::kWindow) {
      m_paragraphs.pop_front();
    }
    return;
  }
  // The repeated line's paragraphs, counted from the end of the document.
  const auto repeated = m_paragraphs.end() - 1 - outcome.fromEnd;
  int after = 0;
  for (auto it = repeated + 1; it != m_paragraphs.end(); ++it) {
    after += *it;
  }
  QTextDocument *document = m_textEdit->document();
  const QTextBlock first = document->findBlockByNumber(document->blockCount() - after - *repeated);
  const QTextBlock last = document->findBlockByNumber(document->blockCount() - after - 1);
  if (!first.isValid() || !last.isValid()) {
    return;
  }
  QTextCursor cursor(first);
  cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
  cursor.insertText(outcome.text);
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
