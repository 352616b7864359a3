#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class AboutDialog;
}

// The about box: product name, version and description, licence, credits, and a button that
// copies a short version report (program, Qt and operating system) to the clipboard. Main
// thread, modal.
class AboutDialog : public QDialog
{
  Q_OBJECT

public:
  explicit AboutDialog(QWidget *parent = nullptr);
  ~AboutDialog() override;

  // Replaces the clipboard's text with the version report.
  void copyVersionText() const;

  // The credits as rich text: the names in order, each kept on one line, joined by ", ".
  static QString developersText(const QStringList &names);

  static const QStringList s_awesomeDevs;

private:
  std::unique_ptr<Ui::AboutDialog> m_ui;
};
