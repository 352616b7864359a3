#include "gui/classic/HotkeyDialog.h"

#include "gui/layout/Hotkey.h"
#include "gui/classic/KeySequenceWidget.h"
#include "ui_HotkeyDialog.h"

HotkeyDialog::HotkeyDialog(QWidget *parent, Hotkey &hotkey)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      m_ui(std::make_unique<Ui::HotkeyDialog>()), m_hotkey(hotkey)
{
  m_ui->setupUi(this);
  connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &HotkeyDialog::accept);
  connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &HotkeyDialog::reject);
  // The present trigger is shown, not held: OK needs a new recording.
  m_ui->m_pKeySequenceWidgetHotkey->setText(m_hotkey.text());
}

HotkeyDialog::~HotkeyDialog() = default;

KeySequenceWidget *HotkeyDialog::sequenceWidget() const
{
  return m_ui->m_pKeySequenceWidgetHotkey;
}

void HotkeyDialog::accept()
{
  if (!sequenceWidget()->keySequence().isValid()) {
    return;
  }
  m_hotkey.setKeySequence(sequenceWidget()->keySequence());
  QDialog::accept();
}
