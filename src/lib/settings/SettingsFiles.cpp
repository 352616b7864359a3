#include "settings/Settings.h"

#include "settings/Constants.h"
#include "settings/QSettingsProxy.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>

const QString Settings::UserDir = QStringLiteral("%1/Library/%2").arg(QDir::homePath(), kAppName);
const QString Settings::SystemDir = QStringLiteral("/Library/%1").arg(kAppName);
const QString Settings::UserSettingFile = QStringLiteral("%1/%2.conf").arg(Settings::UserDir, kAppName);
const QString Settings::SystemSettingFile = QStringLiteral("%1/%2.conf").arg(Settings::SystemDir, kAppName);

QString getSystemSettingsBaseDir()
{
  return Settings::SystemDir;
}

QString Settings::settingsFile()
{
  Settings &s = self();
  std::lock_guard lock(s.m_mutex);
  return s.m_settings->fileName();
}

QString Settings::stateFile()
{
  Settings &s = self();
  std::lock_guard lock(s.m_mutex);
  return s.m_state->fileName();
}

QString Settings::settingsPath()
{
  return QFileInfo(settingsFile()).absolutePath();
}

QString Settings::tlsDir()
{
  return QStringLiteral("%1/tls").arg(settingsPath());
}

QString Settings::tlsTrustedServersDb()
{
  return QFileInfo(QStringLiteral("%1/trusted-servers").arg(tlsDir())).absoluteFilePath();
}

QString Settings::tlsTrustedClientsDb()
{
  return QFileInfo(QStringLiteral("%1/trusted-clients").arg(tlsDir())).absoluteFilePath();
}

QString Settings::serverConfigFile()
{
  if (value(Server::ExternalConfig).toBool()) {
    return value(Server::ExternalConfigFile).toString();
  }
  return defaultValue(Server::ExternalConfigFile).toString();
}

QString Settings::writeRunCopy()
{
  Settings &s = self();
  std::lock_guard lock(s.m_mutex);
  const QFileInfo file(s.m_settings->fileName());
  const QString path = QStringLiteral("%1/%2.run.conf").arg(file.absolutePath(), file.completeBaseName());
  QFile::remove(path);
  QSettings copy(path, QSettings::IniFormat);
  for (const QString &key : s.m_settings->allKeys()) {
    copy.setValue(key, s.m_settings->value(key));
  }
  copy.sync();
  if (copy.status() != QSettings::NoError) {
    qWarning().noquote() << "cannot write the settings of this run to:" << path;
    return {};
  }
  return path;
}

bool Settings::isServerConfigFileReadable()
{
  QFile file(serverConfigFile());
  return file.open(QIODevice::ReadOnly);
}

QString &Settings::portableMarkerPath()
{
  static QString path =
      QStringLiteral("%1/settings/%2.conf").arg(QCoreApplication::applicationDirPath(), kAppName);
  return path;
}

QString Settings::portableSettingsFile()
{
  return QFileInfo(portableMarkerPath()).absoluteFilePath();
}

bool Settings::isPortableMode()
{
  return QFileInfo::exists(portableSettingsFile());
}

void Settings::setSettingsFile(const QString &path)
{
  bool created = false;
  Settings &s = obtain(path, {}, created);
  if (!created) {
    s.switchSettingsFile(path);
  }
}

void Settings::switchSettingsFile(const QString &path)
{
  {
    std::lock_guard lock(m_mutex);
    if (m_settings->fileName() == path) {
      qDebug() << "settings file already set, skipping";
      return;
    }
    m_watcher->removePath(m_settings->fileName());
    m_settings->deleteLater();
    m_settings = new QSettings(path, QSettings::IniFormat, this);
    watchSettingsFile();
    m_proxy->load(path);
    qInfo().noquote() << "settings file changed:" << m_settings->fileName();
    runUpkeepUnlessDamaged();
  }
  checkWritable();
}

void Settings::setStateFile(const QString &path)
{
  bool created = false;
  Settings &s = obtain({}, path, created);
  if (!created) {
    s.switchStateFile(path);
  }
}

void Settings::switchStateFile(const QString &path)
{
  std::lock_guard lock(m_mutex);
  if (m_state->fileName() == path) {
    qDebug() << "state file already set, skipping";
    return;
  }
  m_state->deleteLater();
  m_state = new QSettings(path, QSettings::IniFormat, this);
  qInfo().noquote() << "state file changed:" << m_state->fileName();
}

void Settings::clearState()
{
  Settings &s = self();
  std::lock_guard lock(s.m_mutex);
  s.m_state->clear();
  s.m_state->sync();
}
