#pragma once

#include "settings/CoreStates.h"

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace brimlock::gui {

class CoreProcess;

// The tray icon (on a Mac, the menu bar's status item) and its menu, top to bottom: the program's
// name and version; four information lines (the sharing state, the computer's name, encryption
// and accessibility), brought up to date, in the current language, each time the menu opens; the
// accessibility settings item; the window's actions to open it, start, restart and stop sharing;
// the preferences and about actions; and the menu's own quit item. The window keeps its actions
// and reacts to the menu's requests. Without a system tray the icon is never shown. GUI main
// thread only.
class TrayMenu : public QObject
{
  Q_OBJECT

public:
  // The window's actions that the menu lists.
  struct Actions
  {
    QAction *open;
    QAction *start;
    QAction *restart;
    QAction *stop;
    QAction *preferences;
    QAction *about;
  };

  // The status line follows the core controller's states; the icon takes its image from the
  // icon theme under the given name.
  TrayMenu(const CoreProcess &core, const Actions &windowActions, const QString &iconName);
  ~TrayMenu() override;

  // The state word of the status line ("Status: %1"), untranslated.
  static QString stateText(core::ProcessState process, core::ConnectionState connection);

  // Brings the menu's texts up to date, as each time the menu is about to show.
  void refresh();
  // The icon's image: the plain application icon, or with "gui/symbolicTrayIcon" its symbolic
  // variant for the palette's lightness, which the menu bar tints.
  void updateIcon();

  QSystemTrayIcon &icon() const { return *m_icon; }
  QMenu &menu() const { return *m_menu; }

signals:
  // The accessibility settings item was chosen.
  void permissionsRequested();
  // The quit item was chosen.
  void quitRequested();

private:
  const CoreProcess &m_core;
  const QString m_iconName;
  // Declared before the icon, which shows it: the menu outlives it.
  std::unique_ptr<QMenu> m_menu;
  std::unique_ptr<QSystemTrayIcon> m_icon;
  // The menu's own items, children of the menu.
  QAction *m_status;
  QAction *m_computer;
  QAction *m_encryption;
  QAction *m_accessibility;
  QAction *m_permissions;
  QAction *m_quit;
};

} // namespace brimlock::gui
