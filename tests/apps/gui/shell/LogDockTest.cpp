#include "gui/shell/LogDock.h"
#include "gui/shell/LogWidget.h"
#include "gui/shell/SearchWidget.h"

#include "GuiTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace {

class LogDockTest : public GuiTest
{
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    m_window = std::make_unique<QMainWindow>();
    m_dock = new LogDock(m_window.get());
    m_window->addDockWidget(Qt::BottomDockWidgetArea, m_dock);
    m_window->show();
  }
  void TearDown() override
  {
    m_window.reset();
    GuiTest::TearDown();
  }

  QPlainTextEdit &view() { return *m_dock->logWidget()->textEdit(); }
  QString selection() { return view().textCursor().selectedText(); }

  std::unique_ptr<QMainWindow> m_window;
  LogDock *m_dock = nullptr;
};

TEST_F(LogDockTest, KeepsTheNewestTenThousandLines)
{
  for (int i = 0; i < LogWidget::kMaxLines + 5; ++i) {
    m_dock->appendLine(QStringLiteral("line %1").arg(i));
  }
  EXPECT_EQ(view().document()->blockCount(), LogWidget::kMaxLines);
  EXPECT_EQ(view().document()->firstBlock().text(), "line 5");
  EXPECT_EQ(view().document()->lastBlock().text(), QStringLiteral("line %1").arg(LogWidget::kMaxLines + 4));
}

// A refused client retrying every second writes the same few lines each time: they show once
// each, with their count, as the newest, and the lines stay in the order of their times.
TEST_F(LogDockTest, RepeatedLinesShowOnceWithTheirCountInTimeOrder)
{
  m_dock->appendLine(QStringLiteral("[10:00:00] INFO: started"));
  for (int second = 0; second < 60; ++second) {
    const QString time = QStringLiteral("[10:01:%1]").arg(second, 2, 10, QLatin1Char('0'));
    m_dock->appendLine(time + QStringLiteral(" INFO: accepted client connection"));
    m_dock->appendLine(time + QStringLiteral(" WARNING: client refused\n\tServer.cpp:12"));
    m_dock->appendLine(time + QStringLiteral(" INFO: client disconnected"));
  }
  m_dock->appendLine(QStringLiteral("[10:02:00] INFO: stopped"));
  m_dock->appendLine(QStringLiteral("[10:02:01] WARNING: client refused\n\tServer.cpp:12"));
  EXPECT_EQ(view().toPlainText(),
            QStringLiteral("[10:00:00] INFO: started\n"
                           "[10:01:59] INFO: accepted client connection (\u00d760)\n"
                           "[10:01:59] INFO: client disconnected (\u00d760)\n"
                           "[10:02:00] INFO: stopped\n"
                           "[10:02:01] WARNING: client refused\n\tServer.cpp:12 (\u00d761)"));

  // The first line shown can move too.
  m_dock->appendLine(QStringLiteral("[10:03:00] INFO: started"));
  EXPECT_EQ(view().document()->firstBlock().text(), "[10:01:59] INFO: accepted client connection (\u00d760)");
  EXPECT_EQ(view().document()->lastBlock().text(), "[10:03:00] INFO: started (\u00d72)");
}

TEST_F(LogDockTest, TheOnlyLineRepeatedStaysOneLine)
{
  m_dock->appendLine(QStringLiteral("[1] INFO: waiting"));
  m_dock->appendLine(QStringLiteral("[2] INFO: waiting"));
  EXPECT_EQ(view().toPlainText(), QStringLiteral("[2] INFO: waiting (\u00d72)"));
}

TEST_F(LogDockTest, LinesArePlainText)
{
  m_dock->appendLine(QStringLiteral("client <b>x</b> connected"));
  EXPECT_EQ(view().document()->lastBlock().text(), "client <b>x</b> connected");
}

TEST_F(LogDockTest, SearchWrapsAroundAndIgnoresCase)
{
  for (const char *line : {"alpha", "Needle here", "gamma"}) {
    m_dock->appendLine(QString::fromLatin1(line));
  }
  LogWidget &log = *m_dock->logWidget();
  log.findNext(QStringLiteral("needle"));
  EXPECT_EQ(selection(), "Needle");
  // Once more: found again by wrapping around.
  log.findNext(QStringLiteral("needle"));
  EXPECT_EQ(selection(), "Needle");
  log.findPrevious(QStringLiteral("NEEDLE"));
  EXPECT_EQ(selection(), "Needle");

  log.findNext(QStringLiteral("absent"));
  EXPECT_EQ(selection(), "");
  EXPECT_EQ(view().textCursor().position(), 0);
  log.findPrevious(QStringLiteral("absent"));
  EXPECT_EQ(view().textCursor().position(), view().document()->characterCount() - 1);

  const int before = view().textCursor().position();
  log.findNext(QString());
  EXPECT_EQ(view().textCursor().position(), before);
}

TEST_F(LogDockTest, SearchBarAsksTheViewWithItsText)
{
  m_dock->appendLine(QStringLiteral("one needle"));
  SearchWidget &search = *m_dock->searchWidget();
  EXPECT_FALSE(search.lineEdit()->isVisibleTo(&search));
  search.toggleButton()->setChecked(true);
  EXPECT_TRUE(search.lineEdit()->isVisibleTo(&search));
  search.lineEdit()->setText(QStringLiteral("needle"));
  emit search.lineEdit()->editingFinished();
  EXPECT_EQ(selection(), "needle");
  search.toggleButton()->setChecked(false);
  EXPECT_FALSE(search.lineEdit()->isVisibleTo(&search));
}

TEST_F(LogDockTest, DetachAttachAndClose)
{
  m_dock->appendLine(QStringLiteral("kept"));
  m_dock->floatButton()->setChecked(true);
  EXPECT_TRUE(m_dock->isDetached());
  EXPECT_TRUE(m_dock->isWindow());
  EXPECT_FALSE(m_dock->titleLabel()->isVisibleTo(m_dock));
  EXPECT_FALSE(m_dock->closeButton()->isVisibleTo(m_dock));
  EXPECT_EQ(m_dock->floatButton()->toolTip(), "Attach to window");

  m_dock->floatButton()->setChecked(false);
  EXPECT_FALSE(m_dock->isWindow());
  EXPECT_TRUE(m_dock->titleLabel()->isVisibleTo(m_dock));
  EXPECT_EQ(m_dock->floatButton()->toolTip(), "Detach from window");

  // A double click on the title bar changes nothing.
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_dock->titleBarWidget(), &doubleClick);
  EXPECT_FALSE(m_dock->isFloating());
  EXPECT_FALSE(m_dock->isWindow());

  m_dock->closeButton()->click();
  EXPECT_FALSE(m_dock->isVisible());
  m_dock->show();
  EXPECT_EQ(view().document()->firstBlock().text(), "kept");
}

} // namespace
