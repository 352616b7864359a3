#pragma once

#include <QWidget>

class QDialogButtonBox;
class QLabel;

// The Save, Cancel, Reset and Restore Defaults row of every dialog that edits stored settings.
// While the settings file cannot be written it shows a warning with the file's path in place of
// the buttons that would change settings; Cancel always stays. The dialog decides what each
// signal does and which buttons are enabled; the box writes no setting. Main thread.
class SettingsDialogButtonBox : public QWidget
{
  Q_OBJECT

public:
  explicit SettingsDialogButtonBox(QWidget *parent = nullptr);

  void enableSave(bool enabled) const;
  void enableReset(bool enabled) const;
  void enableRestoreDefaults(bool enabled) const;

  // Shows the buttons that change settings when writable, the warning otherwise. Follows the
  // settings object's settingsWritableChanged for as long as the box lives.
  void settingsWritableChanged(bool writable);

signals:
  void accepted();
  void rejected();
  void reset();
  void restoreDefault();

protected:
  void changeEvent(QEvent *event) override;

private:
  void updateText();

  // Owned through the Qt parent tree.
  QDialogButtonBox *m_buttonBox;
  QLabel *m_warningText;
  QLabel *m_warningIcon;
};
