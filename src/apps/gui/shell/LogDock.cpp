#include "gui/shell/LogDock.h"

#include "gui/shell/LogWidget.h"
#include "gui/shell/SearchWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LogDock::LogDock(QWidget *parent)
    : QDockWidget(parent), m_logWidget(new LogWidget(this)), m_btnClose(new QPushButton(this)),
      m_btnFloat(new QPushButton(this)), m_lblTitle(new QLabel(this)), m_searchWidget(new SearchWidget(this))
{
  auto *content = new QWidget(this);
  auto *contentLayout = new QVBoxLayout(content);
  contentLayout->addWidget(m_logWidget);
  setWidget(content);

  makeSmallButton(m_btnClose, QStringLiteral("view-close"));
  connect(m_btnClose, &QPushButton::clicked, this, &QDockWidget::hide);

  m_btnFloat->setCheckable(true);
  makeSmallButton(m_btnFloat, QString());
  connect(m_btnFloat, &QPushButton::toggled, this, &LogDock::setFloating);

  connect(m_searchWidget, &SearchWidget::findNext, m_logWidget, &LogWidget::findNext);
  connect(m_searchWidget, &SearchWidget::findPrevious, m_logWidget, &LogWidget::findPrevious);

  setWindowTitle(tr("Log"));
  m_lblTitle->setText(tr("Log"));
  m_btnClose->setToolTip(tr("Close Log"));
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);
  setAllowedAreas(Qt::BottomDockWidgetArea);

  auto *titleBar = new QWidget(this);
  titleBar->installEventFilter(this);
  auto *titleLayout = new QHBoxLayout(titleBar);
  titleLayout->addWidget(m_lblTitle, 0, Qt::AlignLeft | Qt::AlignVCenter);
  titleLayout->addStretch(1);
  titleLayout->addWidget(m_searchWidget, 0, Qt::AlignRight | Qt::AlignVCenter);
  titleLayout->addWidget(m_btnFloat, 0, Qt::AlignRight | Qt::AlignVCenter);
  titleLayout->addWidget(m_btnClose, 0, Qt::AlignRight | Qt::AlignVCenter);
  setTitleBarWidget(titleBar);

  updateFloatButton();
}

void LogDock::appendLine(const QString &line)
{
  m_logWidget->appendLine(line);
}

void LogDock::setFloating(bool floating)
{
  m_detached = floating;
  updateFloatButton();
  setWindowFlags(floating ? Qt::Dialog : Qt::Widget);
  m_lblTitle->setVisible(!floating);
  m_btnClose->setVisible(!floating);
  show();
}

QSize LogDock::smallIconSize(const QWidget &widget)
{
  const int h = QFontMetrics(widget.font()).height();
  return {h - 2, h - 2};
}

QSize LogDock::smallButtonSize(const QWidget &widget)
{
  const int h = QFontMetrics(widget.font()).height();
  return {h + 2, h + 2};
}

void LogDock::makeSmallButton(QPushButton *button, const QString &iconName)
{
  button->setFlat(true);
  button->setFixedSize(smallButtonSize(*button));
  if (!iconName.isEmpty()) {
    button->setIcon(QIcon::fromTheme(iconName));
  }
  button->setIconSize(smallIconSize(*button));
}

bool LogDock::eventFilter(QObject *watched, QEvent *event)
{
  return watched == titleBarWidget() && event->type() == QEvent::MouseButtonDblClick;
}

void LogDock::changeEvent(QEvent *event)
{
  QDockWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    setWindowTitle(tr("Log"));
    m_lblTitle->setText(tr("Log"));
    m_btnClose->setToolTip(tr("Close Log"));
    updateFloatButton();
  }
}

void LogDock::updateFloatButton()
{
  m_btnFloat->setToolTip(m_detached ? tr("Attach to window") : tr("Detach from window"));
  m_btnFloat->setIcon(QIcon::fromTheme(m_detached ? QStringLiteral("window-restore-pip")
                                                  : QStringLiteral("window-minimize-pip")));
}
