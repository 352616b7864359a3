#include "gui/classic/ActionDialog.h"

#include "gui/layout/Action.h"
#include "gui/layout/Hotkey.h"
#include "gui/classic/KeySequenceWidget.h"
#include "gui/layout/ServerConfig.h"
#include "ui_ActionDialog.h"

#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

bool isKeyType(int type)
{
  return type >= static_cast<int>(Action::Type::keyDown) && type <= static_cast<int>(Action::Type::keystroke);
}

} // namespace

ActionDialog::ActionDialog(QWidget *parent, const ServerConfig &config, Hotkey &, Action &action)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      m_ui(std::make_unique<Ui::ActionDialog>()), m_action(action)
{
  m_ui->setupUi(this);
  connect(m_ui->keySequenceWidget, &KeySequenceWidget::keySequenceChanged, this,
          &ActionDialog::keySequenceChanged);
  connect(m_ui->comboActionType, &QComboBox::currentIndexChanged, this, &ActionDialog::actionTypeChanged);
  connect(m_ui->listComputers, &QListWidget::itemChanged, this, &ActionDialog::itemToggled);
  connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &ActionDialog::accept);
  connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &ActionDialog::reject);

  m_ui->keySequenceWidget->setKeySequence(m_action.keySequence());
  m_ui->comboSwitchInDirection->setCurrentIndex(m_action.switchDirection());
  m_ui->comboLockCursorToComputer->setCurrentIndex(m_action.lockCursorMode());
  // The mouse types are offered as their key counterparts: the recorded
  // sequence decides between keys and buttons when the text is written.
  const int mouseDown = static_cast<int>(Action::Type::mouseDown);
  const int type = m_action.type() >= mouseDown ? m_action.type() - mouseDown : m_action.type();
  m_ui->comboActionType->setCurrentIndex(type);
  m_ui->comboTriggerOn->setCurrentIndex(m_action.activeOnRelease() ? 1 : 0);

  const bool listed = m_action.haveComputers() && !m_action.typeComputerNames().isEmpty();
  for (const Computer &cell : config.computers()) {
    if (cell.isNull()) {
      continue;
    }
    auto *item = new QListWidgetItem(cell.name(), m_ui->listComputers);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(listed && !m_action.typeComputerNames().contains(cell.name()) ? Qt::Unchecked
                                                                                      : Qt::Checked);
    m_ui->comboSwitchToComputer->addItem(tr("Switch to %1").arg(cell.name()), cell.name());
    if (cell.name() == m_action.switchComputerName()) {
      m_ui->comboSwitchToComputer->setCurrentIndex(m_ui->comboSwitchToComputer->count() - 1);
    }
  }

  m_ui->keySequenceWidget->hide();
  m_ui->groupComputers->hide();
  m_ui->comboSwitchToComputer->hide();
  m_ui->comboSwitchInDirection->hide();
  m_ui->comboLockCursorToComputer->hide();
  m_ui->listComputers->setEnabled(!m_ui->keySequenceWidget->keySequence().isMouseButton());
  actionTypeChanged(m_ui->comboActionType->currentIndex());
}

ActionDialog::~ActionDialog() = default;

bool ActionDialog::isKeyAction() const
{
  return isKeyType(m_ui->comboActionType->currentIndex());
}

bool ActionDialog::canSave() const
{
  if (!isKeyAction()) {
    return true;
  }
  const QList<QListWidgetItem *> items =
      m_ui->listComputers->findItems(QStringLiteral("*"), Qt::MatchWildcard);
  const bool anyChecked = std::any_of(items.cbegin(), items.cend(), [](const QListWidgetItem *item) {
    return item->checkState() == Qt::Checked;
  });
  return !m_ui->keySequenceWidget->keySequence().toString().isEmpty() && anyChecked;
}

void ActionDialog::updateOkButton()
{
  m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(canSave());
}

void ActionDialog::actionTypeChanged(int index)
{
  updateOkButton();
  const bool keyType = isKeyType(index);
  m_ui->keySequenceWidget->setVisible(keyType);
  m_ui->groupComputers->setVisible(keyType);
  m_ui->listComputers->setEnabled(!m_ui->keySequenceWidget->keySequence().isMouseButton());
  m_ui->comboSwitchToComputer->setVisible(index == static_cast<int>(Action::Type::switchToScreen));
  m_ui->comboSwitchInDirection->setVisible(index == static_cast<int>(Action::Type::switchInDirection));
  m_ui->comboLockCursorToComputer->setVisible(index == static_cast<int>(Action::Type::lockCursorToScreen));
  QTimer::singleShot(1, this, &ActionDialog::updateSize);
}

void ActionDialog::updateSize()
{
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(sizeHint());
  if (!isKeyAction()) {
    setMaximumSize(size());
  }
}

void ActionDialog::keySequenceChanged()
{
  m_ui->listComputers->setEnabled(!m_ui->keySequenceWidget->keySequence().isMouseButton());
  updateOkButton();
}

void ActionDialog::itemToggled()
{
  updateOkButton();
}

void ActionDialog::accept()
{
  if (!canSave()) {
    return;
  }
  m_action.setKeySequence(m_ui->keySequenceWidget->keySequence());
  if (m_ui->comboActionType->currentIndex() >= 0) {
    m_action.setType(m_ui->comboActionType->currentIndex());
  }

  m_action.clearComputers();
  const int count = m_ui->listComputers->count();
  int checked = count;
  for (int row = 0; row < count; ++row) {
    const QListWidgetItem *item = m_ui->listComputers->item(row);
    m_action.addComputer(item->text());
    if (item->checkState() != Qt::Checked) {
      m_action.removeComputer(item->text());
      --checked;
    }
  }
  // Every computer checked: an empty list means all of them.
  if (checked == count) {
    m_action.clearComputers();
  }
  m_action.setHaveComputers(checked != 0);

  m_action.setSwitchComputerName(m_ui->comboSwitchToComputer->currentData().toString());
  m_action.setSwitchDirection(m_ui->comboSwitchInDirection->currentIndex());
  m_action.setLockCursorMode(m_ui->comboLockCursorToComputer->currentIndex());
  m_action.setActiveOnRelease(m_ui->comboTriggerOn->currentIndex() != 0);
  m_action.setRestartServer(m_ui->comboActionType->currentIndex() ==
                            static_cast<int>(Action::Type::restartServer));
  QDialog::accept();
}
