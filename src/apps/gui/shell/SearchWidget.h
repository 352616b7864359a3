#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// The log panel's collapsible search bar: a toggle button, and while it is on a search field
// with find-next and find-previous buttons. It only asks: findNext and findPrevious carry the
// field's text to the log view. Main thread only.
class SearchWidget : public QWidget
{
  Q_OBJECT

public:
  explicit SearchWidget(QWidget *parent);

  void toggleVisible(bool visible);
  void next();
  void previous();

  QPushButton *toggleButton() const { return m_btnToggle; }
  QLineEdit *lineEdit() const { return m_lineEdit; }

signals:
  void findNext(const QString &text);
  void findPrevious(const QString &text);

protected:
  void changeEvent(QEvent *event) override;

private:
  void setText();

  QPushButton *m_btnToggle;
  QPushButton *m_btnNext;
  QPushButton *m_btnPrevious;
  QLineEdit *m_lineEdit;
};
