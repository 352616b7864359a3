#include "IniReader.h"

#include <QFile>

namespace {

QString decodeName(const QByteArray &name)
{
  return QString::fromUtf8(QByteArray::fromPercentEncoding(name))
      .replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

QMap<QString, QString> parseIni(const QByteArray &text)
{
  QMap<QString, QString> entries;
  QString group;
  for (const QByteArray &rawLine : text.split('\n')) {
    const QByteArray line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) {
      continue;
    }
    if (line.startsWith('[') && line.endsWith(']')) {
      group = decodeName(line.mid(1, line.size() - 2));
      if (group == QLatin1String("General")) {
        group.clear();
      }
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) {
      continue;
    }
    const QString key = decodeName(line.left(equals).trimmed());
    entries.insert(group.isEmpty() ? key : group + QLatin1Char('/') + key,
                   QString::fromUtf8(line.mid(equals + 1).trimmed()));
  }
  return entries;
}

QMap<QString, QString> readIniFile(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return parseIni(file.readAll());
}
