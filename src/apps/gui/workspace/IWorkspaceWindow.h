#pragma once

#include "net/Fingerprint.h"
#include "settings/Settings.h"

#include <QString>
#include <QUrl>

namespace brimlock::gui {

// What the workspace needs of the main window that shows it: the connection settings it drives
// (the server address, the mode, the listen address), the local fingerprint, the operations of
// the shell that a page command runs (start, stop, apply the settings), and the platform calls
// the shell owns (accessibility trust, opening addresses in the system).
// Implemented by the main window; GUI main thread only.
class IWorkspaceWindow
{
public:
  virtual ~IWorkspaceWindow() = default;

  // The server address a client connects to ("client/remoteHost").
  virtual QString serverAddressText() const = 0;
  // Sets the server address; an empty text clears it.
  virtual void setServerAddressText(const QString &text) = 0;
  // The address the server listens on, recorded when sharing last started in server mode.
  virtual QString listenAddress() const = 0;
  // The SHA-256 fingerprint of the local certificate; empty digest when there is none.
  virtual Fingerprint localFingerprint() const = 0;
  virtual void setLocalFingerprint(const Fingerprint &fingerprint) = 0;

  // Whether the program is trusted for accessibility, asked without a prompt.
  virtual bool isAccessibilityTrusted() const = 0;
  // Asks the system for accessibility trust with its prompt; the answer is not used.
  virtual void askForAccessibility() = 0;

  // Server mode, or client mode with a server address.
  virtual bool canRunCore() const = 0;
  // Starts sharing; the window shows its own refusals.
  virtual void startCore() = 0;
  virtual void stopCore() = 0;
  // Stores the mode and the server address and saves the settings.
  virtual void saveSettings() = 0;
  // Chooses the mode (Client or Server), which stores it.
  virtual void chooseMode(Settings::CoreMode mode) = 0;
  // Applies the stored settings to the window (title, address box, tray, listen address).
  virtual void applyConfig() = 0;
  // The application's colour scheme from "gui/workspaceTheme".
  virtual void applyWorkspaceTheme() = 0;
  // Opens the address in the system (browser, System Settings).
  virtual void openUrl(const QUrl &url) = 0;
  // Opens the product's download page.
  virtual void openGetNewVersionUrl() = 0;
};

} // namespace brimlock::gui
