#include "gui/shell/Diagnostic.h"

#include "settings/Constants.h"
#include "settings/QSettingsProxy.h"
#include "settings/Settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brimlock::gui::diagnostic {

namespace {

// The folders the settings store chooses for the program alone: the user's, the system's and
// the configuration folder's "Tolvane", and the portable "settings" folder beside the program.
bool isOwnFolder(const QString &folder)
{
  return QFileInfo(folder).fileName() == kAppName ||
         folder == QFileInfo(Settings::portableSettingsFile()).absolutePath();
}

void removeOwnFiles(const QString &profileDir)
{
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
}

} // namespace

void clearSettings()
{
  qDebug("clearing settings");
  Settings::proxy().clear();
  Settings::clearState();
  Settings::save(false);
  QFile::remove(Settings::stateFile());

  const QString profileDir = QFileInfo(Settings::settingsPath()).absoluteFilePath();
  qDebug("removing profile dir: %s", qUtf8Printable(profileDir));
  if (QFileInfo(profileDir).isSymLink()) {
    // The folder the link leads to may hold anything: the link goes, and the next start makes
    // a fresh folder in its place.
    QFile::remove(profileDir);
  } else if (isOwnFolder(profileDir)) {
    // Links inside are removed, never followed.
    QDir(profileDir).removeRecursively();
  } else {
    removeOwnFiles(profileDir);
  }

  qDebug("skipping restart");
}

} // namespace brimlock::gui::diagnostic
