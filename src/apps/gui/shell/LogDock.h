#pragma once

#include <QDockWidget>
#include <QSize>
#include <QString>

class LogWidget;
class QLabel;
class QPushButton;
class SearchWidget;

// The log panel at the bottom of the main window: the log view under a title bar of its own
// (title, search bar, detach button, close button). It can be closed, detached into a window of
// its own and attached again; detaching changes the window flags rather than using the dock's
// own floating, and a double click on the title bar changes nothing. Main thread only.
class LogDock : public QDockWidget
{
  Q_OBJECT

public:
  explicit LogDock(QWidget *parent);

  void appendLine(const QString &line);
  void setFloating(bool floating);
  // Whether the panel is detached into a window of its own.
  bool isDetached() const { return m_detached; }

  LogWidget *logWidget() const { return m_logWidget; }
  SearchWidget *searchWidget() const { return m_searchWidget; }
  QPushButton *floatButton() const { return m_btnFloat; }
  QPushButton *closeButton() const { return m_btnClose; }
  QLabel *titleLabel() const { return m_lblTitle; }

  // Sizes of the panel's small buttons and their icons, from the widget's font line height.
  static QSize smallIconSize(const QWidget &widget);
  static QSize smallButtonSize(const QWidget &widget);
  // A flat button of the small size with the theme icon (none for an empty name).
  static void makeSmallButton(QPushButton *button, const QString &iconName);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void updateFloatButton();

  LogWidget *m_logWidget;
  QPushButton *m_btnClose;
  QPushButton *m_btnFloat;
  QLabel *m_lblTitle;
  SearchWidget *m_searchWidget;
  bool m_detached = false;
};
