#pragma once

#include <QDialog>

#include <memory>

class Hotkey;
class KeySequenceWidget;

namespace Ui {
class HotkeyDialog;
}

// Records the trigger of one hotkey. OK takes a recorded, complete sequence
// into the hotkey; without one the dialog stays open. Cancel changes nothing.
class HotkeyDialog : public QDialog
{
  Q_OBJECT

public:
  HotkeyDialog(QWidget *parent, Hotkey &hotkey);
  ~HotkeyDialog() override;

  KeySequenceWidget *sequenceWidget() const;

public slots:
  void accept() override;

private:
  std::unique_ptr<Ui::HotkeyDialog> m_ui;
  Hotkey &m_hotkey;
};
