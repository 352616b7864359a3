#pragma once

#include "settings/Settings.h"

#include <QDialog>

#include <memory>
#include <utility>
#include <vector>

class ServerConfig;
class SettingsDialogButtonBox;

namespace Ui {
class SettingsDialog;
}

// The widget form of the general preferences: language, tray icon, start and close behaviour,
// logging, the core's network interface and port, TLS, the background service and the enter and
// exit commands. Values reach the settings only through Save (accept), except the language and
// the key length, which take effect at once, and a confirmed certificate regeneration, which
// replaces the certificate file at once. Switching TLS or the client certificate check off asks
// first. Cancel undoes none of the immediate changes. The dialog never saves the settings file
// and never restarts the core: its owner does both after an accepted dialog. Main thread, modal.
class SettingsDialog : public QDialog
{
  Q_OBJECT

public:
  // The mode this computer shares in: a client is never asked for client certificates.
  SettingsDialog(QWidget *parent, const ServerConfig &config, Settings::CoreMode mode);
  ~SettingsDialog() override;

  // Writes every control to the settings in a fixed order, then closes with Accepted.
  void accept() override;

signals:
  // The user confirmed "Remove all settings"; the owner stops the core, erases every setting
  // and restarts the program.
  void requestRemoveAllSettings();
  // Emitted (and handled, through a direct connection) just before the certificate is
  // regenerated: whatever serves the current certificate, such as audio sharing listening for
  // peers, stops, so nothing goes on under the old identity.
  void requestStopAudioListening();

protected:
  void changeEvent(QEvent *event) override;

private:
  void loadFromConfig();
  void resetToDefault();
  void updateControls();
  void updateText();
  void logLevelChanged();
  void setLogToFile(bool logToFile);
  void browseLogPath();
  void resetAllSettings();
  void setButtonBoxEnabledButtons();
  void initConnections();
  // The controls compared one to one with their keys, each with its key: the checked ones and
  // those shown as text.
  std::vector<std::pair<bool, QString>> checkedControls() const;
  std::vector<std::pair<QString, QString>> textControls() const;
  bool isModified() const;
  bool isDefault() const;

  // The TLS group.
  void updateTlsControls();
  void updateTlsControlsEnabled();
  void updateKeyLengthOnFile(const QString &path);
  void updateRequestedKeySize() const;
  void browseCertificatePath();
  void regenCertificates();
  // Asks before a user's click switches TLS or the client certificate check off; true when
  // the user confirms (the caller puts the control back otherwise).
  bool confirmSecurityOff(const QString &question);

  std::unique_ptr<Ui::SettingsDialog> m_ui;
  // The main window's server layout; kept for the owner's sake, nothing is read from it.
  const ServerConfig &m_serverConfig;
  const Settings::CoreMode m_mode;
  SettingsDialogButtonBox *m_buttonBox; // owned through the Qt parent tree
  // Whether loading found the stored interface in the list (else "Automatic" was selected).
  bool m_interfaceFound = false;
};
