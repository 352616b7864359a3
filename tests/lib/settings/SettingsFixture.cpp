#include "SettingsFixture.h"

#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {

// An INI file that a reader of this process has seen stays cached in memory
// while its size and modification time are unchanged; moving the time makes
// the next reader load it from disk, as a new process would.
void forgetCachedCopies(const QString &folder)
{
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadWrite)) {
      const QDateTime modified = QFileInfo(file).lastModified();
      file.setFileTime(modified.addSecs(-60), QFileDevice::FileModificationTime);
    }
  }
}

QMutex g_messagesMutex;
QStringList g_messages;

} // namespace

void SettingsFixture::SetUp()
{
  // The file watcher and the deferred deletions of the settings object need an application
  // object; one serves every test of the process.
  ASSERT_TRUE(m_settings.isValid());
  m_settings.setUpDefaultLocations("tolvane_settings_tests");
}

void SettingsFixture::TearDown()
{
  m_settings.tearDown();
}

QString SettingsFixture::path(const QString &relative) const
{
  return m_settings.path(relative);
}

QString SettingsFixture::defaultSettingsFile() const
{
  return path(QStringLiteral("config/Tolvane/Tolvane.conf"));
}

QString SettingsFixture::defaultStateFile() const
{
  return path(QStringLiteral("state/Tolvane.state"));
}

QString SettingsFixture::portableMarker() const
{
  return m_settings.portableMarker();
}

void SettingsFixture::restart()
{
  Settings::resetForTesting(portableMarker());
  forgetCachedCopies(path(QString()));
}

void SettingsFixture::writeFile(const QString &path, const QByteArray &text)
{
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(text);
}

QByteArray SettingsFixture::readFile(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

MessageLog::MessageLog() : m_previous(qInstallMessageHandler(&MessageLog::handler))
{
  QMutexLocker lock(&g_messagesMutex);
  g_messages.clear();
}

MessageLog::~MessageLog()
{
  qInstallMessageHandler(m_previous);
}

QStringList MessageLog::lines() const
{
  QMutexLocker lock(&g_messagesMutex);
  return g_messages;
}

bool MessageLog::contains(const QString &line) const
{
  return lines().contains(line);
}

void MessageLog::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
  QMutexLocker lock(&g_messagesMutex);
  g_messages.append(message);
}
