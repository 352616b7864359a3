#include "gui/SettingsFileCheck.h"

#include "settings/Constants.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSettings>

namespace brimlock::gui {

namespace {

// Whether the text holds something that is neither a blank line, a comment nor a group header:
// a file of such lines that yields no setting is not a settings file.
bool holdsText(const QByteArray &text)
{
  for (const QByteArray &raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#') ||
        (line.startsWith('[') && line.endsWith(']'))) {
      continue;
    }
    return true;
  }
  return false;
}

bool isUnreadable(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return true;
  }
  const QByteArray text = file.readAll();
  const QSettings settings(path, QSettings::IniFormat);
  return settings.status() == QSettings::FormatError || (settings.allKeys().isEmpty() && holdsText(text));
}

} // namespace

UnreadableSettings setAsideUnreadableSettingsFile(const QString &path)
{
  const QFileInfo info(path);
  if (!info.isFile() || !isUnreadable(path)) {
    return {};
  }
  const QString copy = QStringLiteral("%1.unreadable-%2")
                           .arg(info.absoluteFilePath(),
                                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
  if (QFileInfo::exists(copy) || !QFile::rename(info.absoluteFilePath(), copy)) {
    return {info.absoluteFilePath(), QString()};
  }
  return {info.absoluteFilePath(), copy};
}

QString unreadableSettingsNotice(const UnreadableSettings &found)
{
  if (found.copy.isEmpty()) {
    return QObject::tr("The settings file %1 cannot be read, and it could not be moved aside. Move or "
                       "remove the file, then start %2 again.")
        .arg(found.file, kAppName);
  }
  return QObject::tr("The settings file %1 could not be read. It has been kept as %2, and %3 starts again "
                     "from its default settings.")
      .arg(found.file, found.copy, kAppName);
}

} // namespace brimlock::gui
