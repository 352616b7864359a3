#pragma once

#include "gui/classic/ComputerSetupModel.h"
#include "gui/layout/ServerConfig.h"

#include <QDialog>

#include <memory>

class QItemSelection;
class SettingsDialogButtonBox;

namespace Ui {
class ServerConfigDialog;
}

// The widget editor of the server layout: computers, hotkeys and the
// general server options. Edits a working copy of the caller's layout and
// the options in members, and writes both only on Save. The external
// configuration flag and path are written the moment they change; Cancel,
// Escape and closing the window put back the values found at opening.
class ServerConfigDialog : public QDialog
{
  Q_OBJECT

public:
  ServerConfigDialog(QWidget *parent, ServerConfig &config);
  ~ServerConfigDialog() override;

  // Places a new computer of that name in the working layout, next to the server.
  bool addClient(const QString &name);

  // Puts back the external configuration values found at opening, then closes.
  void reject() override;

private:
  void loadFromConfig();
  void initConnections();
  void refreshControls();
  void updateControls();
  void setButtonBoxEnabledButtons();
  bool isGeneralConfigModified() const;
  bool isGeneralConfigDefault() const;

  void save();
  void resetFromSettings();
  void restoreFromDefaults();
  void onComputerRemoved();
  void addHotkey();
  void editHotkey();
  void removeHotkey();
  void listHotkeysSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
  void addAction();
  void editAction();
  void removeAction();
  void listActionsSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
  void toggleProtocol();
  void toggleClipboard(bool enabled);
  void toggleExternalConfig(bool useExternal);
  void setServerConfig();
  bool browseConfigFile();
  // A hotkey row of listHotkeys, or -1 (logged) when out of range.
  int hotkeyRow(const char *what) const;

  std::unique_ptr<Ui::ServerConfigDialog> m_ui;
  int m_gridWidth;
  int m_gridHeight;
  ServerConfig &m_originalConfig;
  int m_protocol = -1;
  bool m_clipboardSharing = true;
  bool m_heartbeat = false;
  int m_heartbeatInterval = 5000;
  int m_switchDelay = 250;
  int m_switchDoubleTap = 250;
  unsigned m_clipboardSize = 3;
  bool m_relativeMouseMoves = false;
  bool m_enableSwitchDelay = false;
  bool m_enableSwitchDoubleTap = false;
  bool m_originalUseExternalConfig;
  bool m_win32KeepForeground = true;
  bool m_disableLockToComputer = false;
  bool m_defaultLockToComputerState = false;
  QString m_originalConfigFile;
  ServerConfig m_config;
  ComputerSetupModel m_computerModel;
  SettingsDialogButtonBox *m_buttonBox;
};
