#include "gui/shell/StatusBar.h"

#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using brimlock::core::ConnectionState;
using brimlock::core::ProcessState;

namespace {

constexpr int kIconPixels = 32;

// Worked out once for the whole process, from the first status bar made.
struct Sizes
{
  int button = 0; // side of the fingerprint button, height of the update button
  int icon = 0;   // side of both buttons' icons and of the security label
};

const Sizes &sizesFor(const QStatusBar &bar)
{
  static const Sizes sizes{bar.height() - 2, QFontMetrics(bar.font()).height() + 2};
  return sizes;
}

bool dynamicInterval()
{
  return Settings::value(Settings::Client::DynamicConnectionRetry).toBool();
}

} // namespace

StatusBar::StatusBar(QWidget *parent)
    : QStatusBar(parent), m_btnFingerprint(new QPushButton(this)), m_lblSecurityIcon(new QLabel(this)),
      m_lblStatus(new QLabel(this)), m_btnUpdate(new QPushButton(this)), m_countdownTimer(new QTimer(this))
{
  const Sizes &sizes = sizesFor(*this);
  const QSize iconSize(sizes.icon, sizes.icon);

  m_btnFingerprint->setFlat(true);
  m_btnFingerprint->setIcon(QIcon::fromTheme(QStringLiteral("fingerprint")));
  m_btnFingerprint->setFixedSize(sizes.button, sizes.button);
  m_btnFingerprint->setIconSize(iconSize);
  addPermanentWidget(m_btnFingerprint);

  m_lblSecurityIcon->hide();
  m_lblSecurityIcon->setFixedSize(iconSize);
  m_lblSecurityIcon->setScaledContents(true);
  addPermanentWidget(m_lblSecurityIcon);

  // Names and addresses come from the network: never markup.
  m_lblStatus->setTextFormat(Qt::PlainText);
  addPermanentWidget(m_lblStatus, 1);

  m_btnUpdate->hide();
  m_btnUpdate->setFlat(true);
  m_btnUpdate->setLayoutDirection(Qt::RightToLeft);
  m_btnUpdate->setIcon(QIcon::fromTheme(QStringLiteral("software-updates-release")));
  m_btnUpdate->setFixedHeight(sizes.button);
  m_btnUpdate->setIconSize(iconSize);
  addPermanentWidget(m_btnUpdate);

  m_countdownTimer->setInterval(1000);

  connect(m_btnFingerprint, &QPushButton::clicked, this, &StatusBar::requestShowMyFingerprints);
  connect(m_btnUpdate, &QPushButton::clicked, this, &StatusBar::requestUpdateVersion);
  connect(m_countdownTimer, &QTimer::timeout, this, &StatusBar::updateTimerLabel);

  m_lblStatus->setText(tr("%1 is not running").arg(kAppName));
  updateText();
  adjustSize();
}

void StatusBar::setStatus(ConnectionState connection, ProcessState process, bool isServer,
                          const QString &serverAddress)
{
  m_countdownTimer->stop();
  m_lblSecurityIcon->hide();

  switch (process) {
  case ProcessState::Starting:
    m_lblStatus->setText(tr("%1 is starting...").arg(kAppName));
    m_connectionInterval = -1;
    break;
  case ProcessState::Started:
    switch (connection) {
    case ConnectionState::Disconnected:
      m_lblStatus->setText(tr("%1 is disconnected").arg(kAppName));
      m_connectionInterval = -1;
      break;
    case ConnectionState::Connecting:
      updateTimerLabel();
      if (dynamicInterval()) {
        m_countdownTimer->start();
      }
      break;
    case ConnectionState::Connected:
      if (!isServer) {
        m_lblStatus->setText(tr("%1 is connected as client of %2").arg(kAppName, serverAddress));
      }
      m_lblSecurityIcon->show();
      m_connectionInterval = -1;
      break;
    case ConnectionState::Listening:
      if (isServer) {
        m_lblStatus->setText(tr("%1 is waiting for clients").arg(kAppName));
        m_lblSecurityIcon->show();
      }
      break;
    }
    break;
  case ProcessState::Stopping:
    m_lblStatus->setText(tr("%1 is stopping...").arg(kAppName));
    m_connectionInterval = -1;
    break;
  case ProcessState::Stopped:
    m_lblStatus->setText(tr("%1 is not running").arg(kAppName));
    m_connectionInterval = -1;
    break;
  case ProcessState::RetryPending:
    m_lblStatus->setText(tr("%1 will retry in a moment...").arg(kAppName));
    m_connectionInterval = -1;
    break;
  }
}

void StatusBar::setServerClients(const QStringList &clients)
{
  if (clients.isEmpty()) {
    m_lblStatus->setText(tr("%1 is waiting for clients").arg(kAppName));
    m_lblStatus->setToolTip(QString());
    return;
  }
  m_lblStatus->setText(tr("%1 is connected, with %n client(s): %2", "", static_cast<int>(clients.size()))
                           .arg(kAppName, clients.join(QStringLiteral(", "))));
  m_lblStatus->setToolTip(clients.size() == 1 ? QString()
                                              : tr("Clients:\n %1").arg(clients.join(QLatin1Char('\n'))));
}

void StatusBar::setConnectionInterval(int seconds)
{
  m_connectionInterval = seconds;
}

bool StatusBar::securityIconVisible() const
{
  return m_lblSecurityIcon->isVisibleTo(this);
}

void StatusBar::setSecurityIconVisible(bool visible)
{
  m_lblSecurityIcon->setVisible(visible);
}

void StatusBar::setSecurityIcon(bool encrypted)
{
  const QString name = encrypted ? QStringLiteral("security-high") : QStringLiteral("security-low");
  m_lblSecurityIcon->setPixmap(QIcon::fromTheme(name).pixmap(kIconPixels, kIconPixels));
  m_securityEnabled = encrypted;
  setSecurityLevel(m_securityLevel);
}

void StatusBar::setSecurityLevel(const QString &level)
{
  m_securityLevel = level;
  m_lblSecurityIcon->setToolTip(m_securityEnabled ? tr("%1 Encryption Enabled").arg(level)
                                                  : tr("Encryption Disabled"));
}

void StatusBar::setBtnFingerprintVisible(bool visible)
{
  m_btnFingerprint->setVisible(visible);
}

void StatusBar::updateFound(const QString &version)
{
  m_btnUpdate->setToolTip(tr("A new version v%1 is available").arg(version));
  m_btnUpdate->show();
}

QString StatusBar::statusText() const
{
  return m_lblStatus->text();
}

QString StatusBar::statusToolTip() const
{
  return m_lblStatus->toolTip();
}

QString StatusBar::securityToolTip() const
{
  return m_lblSecurityIcon->toolTip();
}

bool StatusBar::isUpdateVisible() const
{
  return m_btnUpdate->isVisibleTo(this);
}

bool StatusBar::isCountingDown() const
{
  return m_countdownTimer->isActive();
}

void StatusBar::changeEvent(QEvent *event)
{
  QStatusBar::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    updateText();
  }
}

void StatusBar::updateText()
{
  m_btnFingerprint->setToolTip(tr("View local fingerprint"));
  m_btnUpdate->setText(tr("Update available"));
  setSecurityLevel(m_securityLevel);
}

void StatusBar::updateTimerLabel()
{
  if (m_connectionInterval > 1 && dynamicInterval()) {
    m_lblStatus->setText(
        tr("%1 is waiting %2 seconds before the next retry").arg(kAppName).arg(m_connectionInterval));
    --m_connectionInterval;
  } else {
    m_lblStatus->setText(tr("%1 is connecting...").arg(kAppName));
  }
}
