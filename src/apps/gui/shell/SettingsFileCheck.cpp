#include "gui/shell/SettingsFileCheck.h"

#include "gui/layout/Computer.h"
#include "settings/Constants.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>

#include <algorithm>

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

// A key of one of this program's groups, or of one computer of its server layout. Junk bytes
// parse into keys too, but not into these.
bool isProgramKey(const QString &key)
{
  static const QSet<QString> groups = [] {
    QSet<QString> names{QStringLiteral("internalConfig")};
    for (const QString &valid : Settings::validKeys()) {
      names.insert(valid.section(QLatin1Char('/'), 0, 0));
    }
    return names;
  }();
  const QString group = key.section(QLatin1Char('/'), 0, 0);
  return key.contains(QLatin1Char('/')) && (groups.contains(group) || Computer::isRecordGroup(group));
}

bool isUnreadable(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return true;
  }
  const QByteArray text = file.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8);
  [[maybe_unused]] const QString decoded = utf8.decode(text);
  if (utf8.hasError()) {
    return true;
  }
  const QSettings settings(path, QSettings::IniFormat);
  if (settings.status() == QSettings::FormatError) {
    return true;
  }
  const QStringList keys = settings.allKeys();
  if (keys.isEmpty()) {
    return holdsText(text);
  }
  return std::none_of(keys.cbegin(), keys.cend(), isProgramKey);
}

} // namespace

bool isSettingsFileType(const QString &path)
{
  const QFileInfo info(path);
  return !info.exists() || info.isDir() || info.isFile();
}

UnreadableSettings setAsideUnreadableSettingsFile(const QString &path)
{
  const QFileInfo info(path);
  // The type is looked at before anything opens the file: opening a pipe waits for a writer.
  if (!info.exists() || info.isDir() || (info.isFile() && !isUnreadable(path))) {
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
