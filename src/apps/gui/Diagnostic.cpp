#include "gui/Diagnostic.h"

#include "settings/Constants.h"
#include "settings/QSettingsProxy.h"
#include "settings/Settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brimlock::gui::diagnostic {

void clearSettings()
{
  qDebug("clearing settings");
  Settings::proxy().clear();
  Settings::clearState();
  Settings::save(false);

  const QString profileDir = QFileInfo(Settings::settingsPath()).absoluteFilePath();
  qDebug("removing profile dir: %s", qUtf8Printable(profileDir));

  const QDir settingsDir(profileDir);
  const QDir tlsDir(Settings::tlsDir());
  const QString settingsFile = Settings::settingsFile();
  const QStringList ownFiles{
      settingsFile,
      settingsFile + QStringLiteral(".lock"),
      Settings::defaultValue(Settings::Security::Certificate).toString(),
      Settings::tlsTrustedServersDb(),
      Settings::tlsTrustedClientsDb(),
      Settings::defaultValue(Settings::Server::ExternalConfigFile).toString(),
      Settings::defaultValue(Settings::Daemon::LogFile).toString(),
  };
  for (const QString &file : ownFiles) {
    const QFileInfo info(file);
    // Only our files in our folders; a link is removed, never followed.
    const QString folder = info.absolutePath();
    if ((folder == settingsDir.absolutePath() || folder == tlsDir.absolutePath()) &&
        (info.isFile() || info.isSymLink())) {
      QFile::remove(info.absoluteFilePath());
    }
  }
  // rmdir removes a folder only when it is empty.
  settingsDir.rmdir(tlsDir.absolutePath());
  if (QFileInfo(profileDir).fileName() == kAppName) {
    QDir::root().rmdir(profileDir);
  }

  qDebug("skipping restart");
}

} // namespace brimlock::gui::diagnostic
