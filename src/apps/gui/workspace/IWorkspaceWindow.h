#pragma once

#include "net/Fingerprint.h"

#include <QUrl>

namespace brimlock::gui {

// What the workspace needs of the main window that shows it: the local fingerprint, the
// operations of the shell that a page command runs (start, stop, apply the settings), and the
// platform calls the shell owns (accessibility trust, opening addresses in the system). The
// connection settings (mode, server address, recent hosts, listen address) the page reads and
// drives through the core's controller, not through the window.
// Implemented by the main window; GUI main thread only.
class IWorkspaceWindow
{
public:
  virtual ~IWorkspaceWindow() = default;

  // The SHA-256 fingerprint of the local certificate; empty digest when there is none.
  virtual Fingerprint localFingerprint() const = 0;
  virtual void setLocalFingerprint(const Fingerprint &fingerprint) = 0;

  // Whether the program is trusted for accessibility, asked without a prompt.
  virtual bool isAccessibilityTrusted() const = 0;
  // Asks the system for accessibility trust with its prompt; the answer is not used.
  virtual void askForAccessibility() = 0;

  // Starts sharing; the window shows its own refusals.
  virtual void startCore() = 0;
  virtual void stopCore() = 0;
  // Applies the stored settings to the window (title, tray, listen address, mode controls).
  virtual void applyConfig() = 0;
  // The application's colour scheme from "gui/workspaceTheme".
  virtual void applyWorkspaceTheme() = 0;
  // Opens the address in the system (browser, System Settings).
  virtual void openUrl(const QUrl &url) = 0;
  // Opens the product's download page.
  virtual void openGetNewVersionUrl() = 0;
};

} // namespace brimlock::gui
