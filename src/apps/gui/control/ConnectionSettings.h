#pragma once

#include "gui/base/IRecentHosts.h"
#include "settings/Settings.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace brimlock::gui {

// How this computer takes part in sharing: the mode (server, client or none yet), the server
// address a client connects to, the servers it connected to lately, and the addresses a server
// was last started for. The one reader and writer of "core/coreMode", "client/remoteHost" and
// "client/recentRemoteHosts" in the GUI: the window, the core's controller, the page and the
// client options dialog (through IRecentHosts) go through it, and no other source names those
// keys. It announces each change, and only a real one.
//
// The mode is read from the settings by load() and kept here; the server address and the recent
// hosts are read from the settings each time, so that every holder of these settings (the core's
// controller may have its own) reads what was stored last. The bound addresses live only in this
// run.
//
// GUI main thread only.
class ConnectionSettings : public QObject, public IRecentHosts
{
  Q_OBJECT

public:
  // How many recent server addresses a client keeps.
  static constexpr int kMaxRecentHosts = 10;

  // No mode, nothing bound; the stored mode is read by load().
  ConnectionSettings() = default;

  // Reads the stored mode ("core/coreMode"); an unknown number counts as no mode.
  void load();

  Settings::CoreMode mode() const { return m_mode; }
  // Stores the mode in "core/coreMode". Returns whether it changed.
  bool setMode(Settings::CoreMode mode);

  // The server address a client connects to, as stored in "client/remoteHost".
  static QString serverAddress();
  // The settings key of the server address, by which the page's configuration names its field.
  static const QString &serverAddressKey();
  // Stores the address with its outer white space removed; an empty one removes the key. An
  // address with a control character or a line break in it is refused: nothing is stored.
  // Returns whether the stored address changed.
  bool setServerAddress(const QString &address);

  // The servers a client connected to, the latest first, at most kMaxRecentHosts, no two equal.
  QStringList recentHosts() const override;
  // Puts the address first among the recent hosts, removing its other place and the oldest
  // beyond the limit; an address already first is not written again. An empty or refused
  // address is not remembered.
  void rememberHost(const QString &address);
  void clearRecentHosts() override;

  // Server mode, or client mode with a server address.
  bool canRun() const;

  // The addresses the server was started for, and the first of them (empty when none).
  const QStringList &boundAddresses() const { return m_boundAddresses; }
  QString boundAddress() const;
  void bindTo(const QStringList &addresses);

  // Whether the text can be stored as a server address: no control character and no line
  // break. Empty counts as valid (it clears the address).
  static bool isStorableAddress(const QString &address);

signals:
  void modeChanged(Settings::CoreMode mode);
  void serverAddressChanged(const QString &address);
  void recentHostsChanged(const QStringList &hosts);
  void boundAddressChanged(const QString &address);

private:
  void storeRecentHosts(const QStringList &hosts);

  Settings::CoreMode m_mode = Settings::CoreMode::None;
  QStringList m_boundAddresses;
};

} // namespace brimlock::gui
