#include "gui/shell/TrayMenu.h"

#include "gui/base/GuiVersion.h"
#include "gui/control/CoreProcess.h"
#include "gui/macos/sys/AppKitApplication.h"
#include "gui/shell/GuiMain.h"
#include "gui/workspace/SystemTray.h"
#include "gui/workspace/WorkspaceText.h"
#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

namespace brimlock::gui {

using core::ConnectionState;
using core::ProcessState;

namespace {

QString catalogue(const char *english)
{
  return translateWorkspaceText(QString::fromUtf8(english));
}

} // namespace

TrayMenu::TrayMenu(const CoreProcess &core, const Actions &windowActions, const QString &iconName)
    : m_core(core), m_iconName(iconName), m_menu(std::make_unique<QMenu>()),
      m_icon(std::make_unique<QSystemTrayIcon>())
{
  QAction *title = m_menu->addAction(QStringLiteral("%1 %2").arg(kAppName, QLatin1String(kDisplayVersion)));
  title->setEnabled(false);
  m_status = m_menu->addAction(QString());
  m_computer = m_menu->addAction(QString());
  m_encryption = m_menu->addAction(QString());
  m_accessibility = m_menu->addAction(QString());
  for (QAction *line : {m_status, m_computer, m_encryption, m_accessibility}) {
    line->setEnabled(false);
  }
  m_permissions = m_menu->addAction(QString());
  connect(m_permissions, &QAction::triggered, this, &TrayMenu::permissionsRequested);
  m_menu->addSeparator();
  m_menu->addAction(windowActions.open);
  m_menu->addAction(windowActions.start);
  m_menu->addAction(windowActions.restart);
  m_menu->addAction(windowActions.stop);
  m_menu->addSeparator();
  m_menu->addAction(windowActions.preferences);
  m_menu->addAction(windowActions.about);
  m_menu->addSeparator();
  m_quit = m_menu->addAction(QIcon::fromTheme(QStringLiteral("application-exit")), QString());
  m_quit->setMenuRole(QAction::NoRole);
  m_quit->setShortcut(QString::fromStdString(sys::hostProductType()) == QLatin1String("windows")
                          ? QKeySequence(QStringLiteral("Ctrl+Q"), QKeySequence::PortableText)
                          : QKeySequence(QKeySequence::Quit));
  connect(m_quit, &QAction::triggered, this, &TrayMenu::quitRequested);
  connect(m_menu.get(), &QMenu::aboutToShow, this, &TrayMenu::refresh);
  m_icon->setContextMenu(m_menu.get());

  updateIcon();
  refresh();
  // Without a system tray (a bare X server, some desktops) the icon cannot be shown; the window
  // then never hides itself to the tray either.
  if (systemTrayAvailable()) {
    m_icon->show();
  } else {
    qDebug("no system tray, the tray icon is not shown");
  }
}

TrayMenu::~TrayMenu() = default;

QString TrayMenu::stateText(ProcessState process, ConnectionState connection)
{
  switch (process) {
  case ProcessState::Stopped:
    return QStringLiteral("Stopped");
  case ProcessState::Started:
    return connection == ConnectionState::Connected ? QStringLiteral("Connected")
                                                    : QStringLiteral("Running · waiting for connection");
  case ProcessState::Starting:
  case ProcessState::Stopping:
  case ProcessState::RetryPending:
    break;
  }
  return QStringLiteral("Starting / stopping");
}

void TrayMenu::refresh()
{
  const QString state = translateWorkspaceText(stateText(m_core.processState(), m_core.connectionState()));
  m_status->setText(catalogue("Status: %1").arg(state));
  m_computer->setText(
      catalogue("Computer: %1").arg(Settings::value(Settings::Core::ComputerName).toString()));
  m_encryption->setText(Settings::value(Settings::Security::TlsEnabled).toBool()
                            ? catalogue("TLS encryption: Enabled")
                            : catalogue("TLS encryption: Disabled"));
  const bool trusted = sys::axIsProcessTrusted();
  m_accessibility->setText(trusted ? catalogue("Accessibility: Authorized")
                                   : catalogue("Accessibility: Not authorized"));
  m_permissions->setText(trusted ? catalogue("Accessibility Settings…")
                                 : catalogue("Grant Accessibility Access…"));
  m_quit->setText(catalogue("&Quit"));
}

void TrayMenu::updateIcon()
{
  if (!Settings::value(Settings::Gui::SymbolicTrayIcon).toBool()) {
    m_icon->setIcon(QIcon::fromTheme(m_iconName));
    return;
  }
  const QString name = m_iconName + QStringLiteral("-symbolic");
  const QString fallback =
      QStringLiteral(":/icons/%1-%2/apps/64/%3")
          .arg(kAppId, paletteIsDark() ? QStringLiteral("dark") : QStringLiteral("light"), name);
  QIcon icon = QIcon::fromTheme(name, QIcon(fallback));
  icon.setIsMask(true);
  m_icon->setIcon(icon);
}

} // namespace brimlock::gui
