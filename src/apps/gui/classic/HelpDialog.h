#pragma once

#include <QDialog>
#include <QUrl>

class QPushButton;
class QTextBrowser;

// A small browser for help pages in local files, with back and home buttons. Links to local
// files open inside the dialog; every other address goes to the system's browser. Main thread,
// modal.
class HelpDialog : public QDialog
{
  Q_OBJECT

public:
  HelpDialog(QWidget *parent, const QUrl &url);

  void updateText();
  // A local file becomes the page shown; anything else opens outside the program.
  void linkClicked(const QUrl &url);
  // Back while there is a page to go back to; home while the page is not the first one.
  void historyChanged();

protected:
  void changeEvent(QEvent *event) override;

private:
  const QUrl m_initialUrl;
  // Owned through the Qt parent tree.
  QPushButton *m_backButton;
  QPushButton *m_homeButton;
  QTextBrowser *m_browser;
  QPushButton *m_closeButton;
};
