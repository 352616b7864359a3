#pragma once

#include <QDialog>

#include <memory>

class Action;
class Hotkey;
class ServerConfig;

namespace Ui {
class ActionDialog;
}

// Edits one action of a hotkey: what it does, whether it fires on press or
// on release and, for key actions, which computers receive the keys. OK is
// enabled only while the edit can be saved; Cancel changes nothing.
class ActionDialog : public QDialog
{
  Q_OBJECT

public:
  // The action belongs to the hotkey; only the action is edited.
  ActionDialog(QWidget *parent, const ServerConfig &config, Hotkey &hotkey, Action &action);
  ~ActionDialog() override;

public slots:
  void accept() override;

private:
  // A key action needs a key sequence and at least one checked computer.
  bool canSave() const;
  bool isKeyAction() const;
  void keySequenceChanged();
  void actionTypeChanged(int index);
  void itemToggled();
  void updateSize();
  void updateOkButton();

  std::unique_ptr<Ui::ActionDialog> m_ui;
  Action &m_action;
};
