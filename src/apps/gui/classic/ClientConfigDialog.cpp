#include "gui/classic/ClientConfigDialog.h"

#include "gui/classic/SettingsDialogButtonBox.h"
#include "settings/Settings.h"
#include "ui_ClientConfigDialog.h"

#include <QIcon>

#include <initializer_list>

namespace {

bool storedBool(const QString &key)
{
  return Settings::value(key).toBool();
}

double storedDouble(const QString &key)
{
  return Settings::value(key).toDouble();
}

} // namespace

ClientConfigDialog::ClientConfigDialog(brimlock::gui::IRecentHosts &recentHosts, QWidget *parent)
    : QDialog(parent), m_recentHosts(recentHosts), m_ui(std::make_unique<Ui::ClientConfigDialog>()),
      m_buttonBox(nullptr)
{
  m_ui->setupUi(this);
  m_buttonBox = new SettingsDialogButtonBox(this);
  layout()->addWidget(m_buttonBox);
  m_ui->btnClearServerHistory->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear-all")));
  initConnections();
  load();
  updateControls();
  setButtonBoxEnabledButtons();
}

ClientConfigDialog::~ClientConfigDialog() = default;

void ClientConfigDialog::changeEvent(QEvent *event)
{
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    m_ui->retranslateUi(this);
  }
}

void ClientConfigDialog::initConnections()
{
  connect(m_buttonBox, &SettingsDialogButtonBox::accepted, this, &ClientConfigDialog::save);
  connect(m_buttonBox, &SettingsDialogButtonBox::rejected, this, &ClientConfigDialog::reject);
  connect(m_buttonBox, &SettingsDialogButtonBox::reset, this, &ClientConfigDialog::load);
  connect(m_buttonBox, &SettingsDialogButtonBox::restoreDefault, this, &ClientConfigDialog::resetToDefault);
  for (QCheckBox *box :
       {m_ui->cbDynamicConnectTime, m_ui->cbLanguageSync, m_ui->cbYScrollInvert, m_ui->cbXScrollInvert}) {
    connect(box, &QCheckBox::stateChanged, this, &ClientConfigDialog::setButtonBoxEnabledButtons);
  }
  for (QDoubleSpinBox *box : {m_ui->sbYScrollScale, m_ui->sbXScrollScale}) {
    connect(box, &QDoubleSpinBox::valueChanged, this, &ClientConfigDialog::setButtonBoxEnabledButtons);
  }
  connect(m_ui->btnClearServerHistory, &QPushButton::clicked, this, &ClientConfigDialog::clearServerHistory);
  connect(qobject_cast<Settings *>(Settings::instance()), &Settings::settingsWritableChanged, this,
          &ClientConfigDialog::updateControls);
}

void ClientConfigDialog::load()
{
  m_ui->cbDynamicConnectTime->setChecked(storedBool(Settings::Client::DynamicConnectionRetry));
  m_ui->cbLanguageSync->setChecked(storedBool(Settings::Client::LanguageSync));
  m_ui->cbYScrollInvert->setChecked(storedBool(Settings::Client::InvertYScroll));
  m_ui->sbYScrollScale->setValue(storedDouble(Settings::Client::YScrollScale));
  m_ui->cbXScrollInvert->setChecked(storedBool(Settings::Client::InvertXScroll));
  m_ui->sbXScrollScale->setValue(storedDouble(Settings::Client::XScrollScale));
  setButtonBoxEnabledButtons();
}

void ClientConfigDialog::save()
{
  Settings::setValue(Settings::Client::DynamicConnectionRetry, m_ui->cbDynamicConnectTime->isChecked());
  Settings::setValue(Settings::Client::LanguageSync, m_ui->cbLanguageSync->isChecked());
  Settings::setValue(Settings::Client::InvertYScroll, m_ui->cbYScrollInvert->isChecked());
  Settings::setValue(Settings::Client::YScrollScale, m_ui->sbYScrollScale->value());
  Settings::setValue(Settings::Client::InvertXScroll, m_ui->cbXScrollInvert->isChecked());
  Settings::setValue(Settings::Client::XScrollScale, m_ui->sbXScrollScale->value());
  QDialog::accept();
}

void ClientConfigDialog::resetToDefault()
{
  m_ui->cbDynamicConnectTime->setChecked(
      Settings::defaultValue(Settings::Client::DynamicConnectionRetry).toBool());
  m_ui->cbLanguageSync->setChecked(Settings::defaultValue(Settings::Client::LanguageSync).toBool());
  m_ui->cbYScrollInvert->setChecked(Settings::defaultValue(Settings::Client::InvertYScroll).toBool());
  m_ui->sbYScrollScale->setValue(Settings::defaultValue(Settings::Client::YScrollScale).toDouble());
  m_ui->cbXScrollInvert->setChecked(Settings::defaultValue(Settings::Client::InvertXScroll).toBool());
  m_ui->sbXScrollScale->setValue(Settings::defaultValue(Settings::Client::XScrollScale).toDouble());
}

void ClientConfigDialog::clearServerHistory()
{
  m_recentHosts.clearRecentHosts();
  m_ui->btnClearServerHistory->setEnabled(false);
}

void ClientConfigDialog::updateControls() const
{
  const bool writable = Settings::isWritable();
  for (QWidget *widget : std::initializer_list<QWidget *>{m_ui->cbDynamicConnectTime, m_ui->cbLanguageSync,
                                                          m_ui->cbXScrollInvert, m_ui->cbYScrollInvert,
                                                          m_ui->sbXScrollScale, m_ui->sbYScrollScale}) {
    widget->setEnabled(writable);
  }
  m_ui->btnClearServerHistory->setEnabled(writable && !m_recentHosts.recentHosts().isEmpty());
}

void ClientConfigDialog::setButtonBoxEnabledButtons() const
{
  const bool modified = isModified();
  m_buttonBox->enableSave(modified);
  m_buttonBox->enableReset(modified);
  m_buttonBox->enableRestoreDefaults(!isDefault());
}

bool ClientConfigDialog::isModified() const
{
  return m_ui->cbDynamicConnectTime->isChecked() != storedBool(Settings::Client::DynamicConnectionRetry) ||
         m_ui->cbLanguageSync->isChecked() != storedBool(Settings::Client::LanguageSync) ||
         m_ui->cbYScrollInvert->isChecked() != storedBool(Settings::Client::InvertYScroll) ||
         m_ui->sbYScrollScale->value() != storedDouble(Settings::Client::YScrollScale) ||
         m_ui->cbXScrollInvert->isChecked() != storedBool(Settings::Client::InvertXScroll) ||
         m_ui->sbXScrollScale->value() != storedDouble(Settings::Client::XScrollScale);
}

bool ClientConfigDialog::isDefault() const
{
  const auto defaultBool = [](const QString &key) { return Settings::defaultValue(key).toBool(); };
  const auto defaultDouble = [](const QString &key) { return Settings::defaultValue(key).toDouble(); };
  return m_ui->cbDynamicConnectTime->isChecked() == defaultBool(Settings::Client::DynamicConnectionRetry) &&
         m_ui->cbLanguageSync->isChecked() == defaultBool(Settings::Client::LanguageSync) &&
         m_ui->cbYScrollInvert->isChecked() == defaultBool(Settings::Client::InvertYScroll) &&
         m_ui->sbYScrollScale->value() == defaultDouble(Settings::Client::YScrollScale) &&
         m_ui->cbXScrollInvert->isChecked() == defaultBool(Settings::Client::InvertXScroll) &&
         m_ui->sbXScrollScale->value() == defaultDouble(Settings::Client::XScrollScale);
}
