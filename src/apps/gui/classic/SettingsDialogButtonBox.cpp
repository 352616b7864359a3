#include "gui/classic/SettingsDialogButtonBox.h"

#include "settings/Settings.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kWarningIconSize = 24;

} // namespace

SettingsDialogButtonBox::SettingsDialogButtonBox(QWidget *parent)
    : QWidget(parent), m_buttonBox(new QDialogButtonBox(this)), m_warningText(new QLabel(this)),
      m_warningIcon(new QLabel(this))
{
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
  m_warningText->setObjectName(QStringLiteral("warningText"));
  m_warningIcon->setObjectName(QStringLiteral("warningIcon"));
  m_buttonBox->addButton(QDialogButtonBox::Save);
  m_buttonBox->addButton(QDialogButtonBox::Cancel);
  m_buttonBox->addButton(QDialogButtonBox::Reset);
  m_buttonBox->addButton(QDialogButtonBox::RestoreDefaults);
  m_warningIcon->setPixmap(
      QIcon::fromTheme(QStringLiteral("dialog-warning")).pixmap(kWarningIconSize, kWarningIconSize));

  settingsWritableChanged(Settings::isWritable());

  auto *layout = new QHBoxLayout(this);
  layout->addWidget(m_warningIcon);
  layout->addWidget(m_warningText);
  layout->addWidget(m_buttonBox);

  updateText();

  connect(m_buttonBox, &QDialogButtonBox::accepted, this, &SettingsDialogButtonBox::accepted);
  connect(m_buttonBox, &QDialogButtonBox::rejected, this, &SettingsDialogButtonBox::rejected);
  connect(m_buttonBox->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
          &SettingsDialogButtonBox::reset);
  connect(m_buttonBox->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
          &SettingsDialogButtonBox::restoreDefault);
  connect(qobject_cast<Settings *>(Settings::instance()), &Settings::settingsWritableChanged, this,
          &SettingsDialogButtonBox::settingsWritableChanged);
}

void SettingsDialogButtonBox::enableSave(bool enabled) const
{
  m_buttonBox->button(QDialogButtonBox::Save)->setEnabled(enabled);
}

void SettingsDialogButtonBox::enableReset(bool enabled) const
{
  m_buttonBox->button(QDialogButtonBox::Reset)->setEnabled(enabled);
}

void SettingsDialogButtonBox::enableRestoreDefaults(bool enabled) const
{
  m_buttonBox->button(QDialogButtonBox::RestoreDefaults)->setEnabled(enabled);
}

void SettingsDialogButtonBox::settingsWritableChanged(bool writable)
{
  // Visibility only: a button its dialog disabled stays disabled when it comes back.
  m_warningIcon->setVisible(!writable);
  m_warningText->setVisible(!writable);
  for (const auto which :
       {QDialogButtonBox::Save, QDialogButtonBox::Reset, QDialogButtonBox::RestoreDefaults}) {
    m_buttonBox->button(which)->setVisible(writable);
  }
}

void SettingsDialogButtonBox::changeEvent(QEvent *event)
{
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    updateText();
  }
}

void SettingsDialogButtonBox::updateText()
{
  m_warningText->setText(tr("Settings are read only"));
  m_warningText->setToolTip(tr("%1 is not writable").arg(Settings::settingsFile()));
  m_buttonBox->button(QDialogButtonBox::Save)->setToolTip(tr("Close and save changes"));
  m_buttonBox->button(QDialogButtonBox::Cancel)->setToolTip(tr("Close and forget changes"));
  m_buttonBox->button(QDialogButtonBox::Reset)->setToolTip(tr("Reset to stored values"));
  m_buttonBox->button(QDialogButtonBox::RestoreDefaults)->setToolTip(tr("Reset to default values"));
}
