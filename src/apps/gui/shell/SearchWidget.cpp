#include "gui/shell/SearchWidget.h"

#include "gui/shell/LogDock.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>

SearchWidget::SearchWidget(QWidget *parent)
    : QWidget(parent), m_btnToggle(new QPushButton(this)), m_btnNext(new QPushButton(this)),
      m_btnPrevious(new QPushButton(this)), m_lineEdit(new QLineEdit(this))
{
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  LogDock::makeSmallButton(m_btnToggle, QStringLiteral("system-search"));
  m_btnToggle->setCheckable(true);
  LogDock::makeSmallButton(m_btnNext, QStringLiteral("go-down"));
  LogDock::makeSmallButton(m_btnPrevious, QStringLiteral("go-up"));
  m_lineEdit->setMaximumHeight(LogDock::smallButtonSize(*this).height());

  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_btnToggle);
  layout->addWidget(m_lineEdit);
  layout->addWidget(m_btnNext);
  layout->addWidget(m_btnPrevious);

  connect(m_btnToggle, &QPushButton::toggled, this, &SearchWidget::toggleVisible);
  connect(m_btnNext, &QPushButton::clicked, this, &SearchWidget::next);
  connect(m_btnPrevious, &QPushButton::clicked, this, &SearchWidget::previous);
  connect(m_lineEdit, &QLineEdit::editingFinished, this, &SearchWidget::next);

  setText();
  toggleVisible(false);
}

void SearchWidget::toggleVisible(bool visible)
{
  m_lineEdit->setVisible(visible);
  m_btnNext->setVisible(visible);
  m_btnPrevious->setVisible(visible);
}

void SearchWidget::next()
{
  emit findNext(m_lineEdit->text());
}

void SearchWidget::previous()
{
  emit findPrevious(m_lineEdit->text());
}

void SearchWidget::changeEvent(QEvent *event)
{
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    setText();
  }
}

void SearchWidget::setText()
{
  m_btnToggle->setToolTip(tr("Search"));
  m_btnNext->setToolTip(tr("Find next"));
  m_btnPrevious->setToolTip(tr("Find previous"));
  m_lineEdit->setPlaceholderText(tr("Find..."));
}
