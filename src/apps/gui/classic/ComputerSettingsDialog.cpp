#include "gui/classic/ComputerSettingsDialog.h"

#include "gui/classic/validators/AliasValidator.h"
#include "gui/classic/validators/ComputerLineNameValidator.h"
#include "gui/classic/validators/ValidationError.h"
#include "gui/layout/ComputerList.h"
#include "ui_ComputerSettingsDialog.h"

#include <QMessageBox>
#include <QPushButton>

#include <array>

namespace {

// The modifier boxes by the entry of the modifier map they edit.
std::array<QComboBox *, 6> modifierBoxes(const Ui::ComputerSettingsDialog &ui)
{
  return {ui.comboShift, ui.comboCtrl, ui.comboAlt, ui.comboMeta, ui.comboSuper, ui.comboAltGr};
}

std::array<QCheckBox *, Computer::NumSwitchCorners> cornerBoxes(const Ui::ComputerSettingsDialog &ui)
{
  return {ui.chkDeadTopLeft, ui.chkDeadTopRight, ui.chkDeadBottomLeft, ui.chkDeadBottomRight};
}

std::array<QCheckBox *, Computer::NumFixes> fixBoxes(const Ui::ComputerSettingsDialog &ui)
{
  return {ui.chkFixCapsLock, ui.chkFixNumLock, ui.chkFixScrollLock, ui.chkFixXTest};
}

} // namespace

ComputerSettingsDialog::ComputerSettingsDialog(QWidget *parent, Computer &computer,
                                               const ComputerList &computers)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      m_ui(std::make_unique<Ui::ComputerSettingsDialog>()), m_computer(computer)
{
  m_ui->setupUi(this);
  m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setFocus();

  m_ui->lineNameEdit->setText(m_computer.name());
  // The validators are children of the dialog and go with it.
  auto *nameError = new validators::ValidationError(this, m_ui->lblNameError);
  auto *nameValidator = new validators::ComputerLineNameValidator(m_ui->lineNameEdit, nameError, &computers);
  nameValidator->setParent(this);
  m_ui->lineNameEdit->setValidator(nameValidator);
  auto *aliasError = new validators::ValidationError(this, m_ui->lblAliasError);
  auto *aliasValidator = new validators::AliasValidator(m_ui->lineAddAlias, aliasError);
  aliasValidator->setParent(this);
  m_ui->lineAddAlias->setValidator(aliasValidator);

  m_ui->listAliases->addItems(m_computer.aliases());

  const auto modifiers = modifierBoxes(*m_ui);
  for (int entry = 0; entry < static_cast<int>(modifiers.size()); ++entry) {
    const int modifier = m_computer.modifier(entry);
    modifiers[entry]->setCurrentIndex(modifier < 0 ? entry : modifier);
  }
  const auto corners = cornerBoxes(*m_ui);
  for (int corner = 0; corner < Computer::NumSwitchCorners; ++corner) {
    corners[corner]->setChecked(m_computer.switchCorner(corner));
  }
  m_ui->sbSwitchCornerSize->setValue(m_computer.switchCornerSize());
  const auto fixes = fixBoxes(*m_ui);
  for (int fix = 0; fix < Computer::NumFixes; ++fix) {
    fixes[fix]->setChecked(m_computer.fix(fix));
  }
  m_ui->chkWeakX11Focus->setChecked(m_computer.weakX11Focus().value_or(false));

  connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &ComputerSettingsDialog::accept);
  connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &ComputerSettingsDialog::reject);
  connect(m_ui->btnAddAlias, &QPushButton::clicked, this, &ComputerSettingsDialog::addAlias);
  connect(m_ui->btnRemoveAlias, &QPushButton::clicked, this, &ComputerSettingsDialog::removeAlias);
  connect(m_ui->lineAddAlias, &QLineEdit::textChanged, this, &ComputerSettingsDialog::checkNewAliasName);
  connect(m_ui->listAliases, &QListWidget::itemSelectionChanged, this,
          &ComputerSettingsDialog::aliasSelected);
}

ComputerSettingsDialog::~ComputerSettingsDialog() = default;

void ComputerSettingsDialog::accept()
{
  const QString name = m_ui->lineNameEdit->text();
  if (name.isEmpty()) {
    QMessageBox::warning(
        this, tr("Computer name is empty"),
        tr("The computer name cannot be empty. Please either fill in a name or cancel the dialog."));
    return;
  }
  if (!m_ui->lblNameError->text().isEmpty()) {
    return;
  }
  if (!m_ui->listAliases->findItems(name, Qt::MatchFixedString | Qt::MatchCaseSensitive).isEmpty()) {
    QMessageBox::warning(
        this, tr("Computer name matches alias"),
        tr("The computer name cannot be the same as an alias. Please either remove the alias "
           "or change the computer name."));
    return;
  }

  m_computer.setName(name);
  QStringList aliases;
  for (int row = 0; row < m_ui->listAliases->count(); ++row) {
    const QString alias = m_ui->listAliases->item(row)->text();
    if (!aliases.contains(alias)) {
      aliases.append(alias);
    }
  }
  m_computer.aliases() = aliases;

  const auto modifiers = modifierBoxes(*m_ui);
  for (int entry = 0; entry < static_cast<int>(modifiers.size()); ++entry) {
    m_computer.setModifier(entry, modifiers[entry]->currentIndex());
  }
  const auto corners = cornerBoxes(*m_ui);
  for (int corner = 0; corner < Computer::NumSwitchCorners; ++corner) {
    m_computer.setSwitchCorner(corner, corners[corner]->isChecked());
  }
  m_computer.setSwitchCornerSize(m_ui->sbSwitchCornerSize->value());
  const auto fixes = fixBoxes(*m_ui);
  for (int fix = 0; fix < Computer::NumFixes; ++fix) {
    m_computer.setFix(fix, fixes[fix]->isChecked());
  }
  m_computer.setWeakX11Focus(m_ui->chkWeakX11Focus->isChecked());
  QDialog::accept();
}

void ComputerSettingsDialog::addAlias()
{
  const QString alias = m_ui->lineAddAlias->text();
  if (alias.isEmpty() || !m_ui->listAliases->findItems(alias, Qt::MatchFixedString).isEmpty()) {
    return;
  }
  m_ui->listAliases->addItem(alias);
  m_ui->lineAddAlias->clear();
}

void ComputerSettingsDialog::removeAlias()
{
  qDeleteAll(m_ui->listAliases->selectedItems());
}

void ComputerSettingsDialog::checkNewAliasName(const QString &text)
{
  m_ui->btnAddAlias->setEnabled(!text.isEmpty() && m_ui->lblAliasError->text().isEmpty());
}

void ComputerSettingsDialog::aliasSelected()
{
  m_ui->btnRemoveAlias->setEnabled(!m_ui->listAliases->selectedItems().isEmpty());
}
