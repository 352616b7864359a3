#include "gui/control/ConnectionSettings.h"

#include <algorithm>

namespace brimlock::gui {

void ConnectionSettings::load()
{
  bool ok = false;
  const int stored = Settings::value(Settings::Core::CoreMode).toInt(&ok);
  Settings::CoreMode mode = Settings::CoreMode::None;
  if (ok && stored == static_cast<int>(Settings::CoreMode::Client)) {
    mode = Settings::CoreMode::Client;
  } else if (ok && stored == static_cast<int>(Settings::CoreMode::Server)) {
    mode = Settings::CoreMode::Server;
  }
  if (mode != m_mode) {
    m_mode = mode;
    emit modeChanged(m_mode);
  }
}

bool ConnectionSettings::setMode(Settings::CoreMode mode)
{
  Settings::setValue(Settings::Core::CoreMode, static_cast<int>(mode));
  if (mode == m_mode) {
    return false;
  }
  m_mode = mode;
  emit modeChanged(m_mode);
  return true;
}

QString ConnectionSettings::serverAddress()
{
  return Settings::value(Settings::Client::RemoteHost).toString();
}

const QString &ConnectionSettings::serverAddressKey()
{
  return Settings::Client::RemoteHost;
}

bool ConnectionSettings::setServerAddress(const QString &address)
{
  const QString text = address.trimmed();
  if (!isStorableAddress(text) || text == serverAddress()) {
    return false;
  }
  // An invalid value removes the key.
  Settings::setValue(Settings::Client::RemoteHost, text.isEmpty() ? QVariant() : QVariant(text));
  emit serverAddressChanged(text);
  return true;
}

QStringList ConnectionSettings::recentHosts() const
{
  return Settings::value(Settings::Client::RecentRemoteHosts).toStringList();
}

void ConnectionSettings::rememberHost(const QString &address)
{
  const QString host = address.trimmed();
  if (host.isEmpty() || !isStorableAddress(host)) {
    return;
  }
  QStringList recent = recentHosts();
  if (!recent.isEmpty() && recent.constFirst() == host) {
    return;
  }
  recent.removeAll(host);
  recent.prepend(host);
  while (recent.size() > kMaxRecentHosts) {
    recent.removeLast();
  }
  storeRecentHosts(recent);
}

void ConnectionSettings::clearRecentHosts()
{
  const bool hadHosts = !recentHosts().isEmpty();
  Settings::setValue(Settings::Client::RecentRemoteHosts, QStringList());
  if (hadHosts) {
    emit recentHostsChanged({});
  }
}

void ConnectionSettings::storeRecentHosts(const QStringList &hosts)
{
  Settings::setValue(Settings::Client::RecentRemoteHosts, hosts);
  emit recentHostsChanged(hosts);
}

bool ConnectionSettings::canRun() const
{
  switch (m_mode) {
  case Settings::CoreMode::Client:
    return !serverAddress().isEmpty();
  case Settings::CoreMode::Server:
    return true;
  case Settings::CoreMode::None:
    break;
  }
  return false;
}

QString ConnectionSettings::boundAddress() const
{
  return m_boundAddresses.isEmpty() ? QString() : m_boundAddresses.constFirst();
}

void ConnectionSettings::bindTo(const QStringList &addresses)
{
  const QString before = boundAddress();
  m_boundAddresses = addresses;
  if (boundAddress() != before) {
    emit boundAddressChanged(boundAddress());
  }
}

bool ConnectionSettings::isStorableAddress(const QString &address)
{
  return std::none_of(address.cbegin(), address.cend(), [](QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
  });
}

} // namespace brimlock::gui
