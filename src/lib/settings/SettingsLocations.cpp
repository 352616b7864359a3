#include "settings/SettingsLocations.h"

#include "settings/Constants.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace brimlock::settings {

namespace {

QString platformStateDir()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericStateLocation);
  if (!dirs.isEmpty()) {
    return dirs.first();
  }
#endif
#ifdef Q_OS_MACOS
  return QDir::homePath() + QStringLiteral("/Library/Preferences");
#else
  return QDir::homePath() + QStringLiteral("/.local/state");
#endif
}

} // namespace

QString chooseSettingsFile(const QString &userFile, const QString &systemFile)
{
  const QString xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!xdgConfigHome.isEmpty()) {
    return QStringLiteral("%1/%2/%2.conf").arg(xdgConfigHome, kAppName);
  }
  if (QFileInfo::exists(userFile)) {
    return userFile;
  }
  if (QFileInfo::exists(systemFile)) {
    return systemFile;
  }
  return userFile;
}

QString chooseStateFile()
{
  const QString xdgStateHome = qEnvironmentVariable("XDG_STATE_HOME");
  const QString dir = xdgStateHome.isEmpty() ? platformStateDir() : xdgStateHome;
  return QStringLiteral("%1/%2.state").arg(dir, kAppName);
}

} // namespace brimlock::settings
