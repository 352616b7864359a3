#include "gui/LogWidget.h"

#include "gui/Logger.h"
#include "gui/PeerText.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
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
  m_textEdit->appendPlainText(brimlock::gui::plainLogText(line));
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
