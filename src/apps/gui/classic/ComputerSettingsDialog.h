#pragma once

#include <QDialog>

#include <memory>

class Computer;
class ComputerList;

namespace Ui {
class ComputerSettingsDialog;
}

// Edits one computer of the layout in place: name, aliases, modifier
// mapping, dead corners, fixes and the weak-focus flag. Nothing changes until
// Save passes its checks; Cancel leaves the computer as it was. The computer
// lives in the caller's list, which the name check reads; the settings change
// only when the layout is saved.
class ComputerSettingsDialog : public QDialog
{
  Q_OBJECT

public:
  ComputerSettingsDialog(QWidget *parent, Computer &computer, const ComputerList &computers);
  ~ComputerSettingsDialog() override;

public slots:
  void accept() override;

private slots:
  void addAlias();
  void removeAlias();
  void checkNewAliasName(const QString &text);
  void aliasSelected();

private:
  std::unique_ptr<Ui::ComputerSettingsDialog> m_ui;
  Computer &m_computer;
};
