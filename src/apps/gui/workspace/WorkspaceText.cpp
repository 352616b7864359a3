#include "gui/workspace/WorkspaceText.h"

#include "settings/Settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QLocale>

namespace brimlock::gui {

QString workspaceLanguage()
{
  QString code = Settings::value(Settings::Core::Language).toString();
  if (code.isEmpty()) {
    code = QLocale::system().name();
  }
  code = code.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
  if (code.contains(QLatin1String("hans"))) {
    return QStringLiteral("zh-CN");
  }
  if (code.startsWith(QLatin1String("zh"))) {
    for (const char *traditional : {"tw", "hk", "mo", "hant"}) {
      if (code.contains(QLatin1String(traditional))) {
        return QStringLiteral("zh-TW");
      }
    }
    return QStringLiteral("zh-CN");
  }
  return QStringLiteral("en");
}

const QMap<QString, QJsonObject> &loadWorkspaceCatalogs()
{
  // A function-local static: concurrent first calls load once.
  static const QMap<QString, QJsonObject> catalogs = [] {
    QMap<QString, QJsonObject> loaded;
    for (const QString &code : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
      QFile file(QStringLiteral(":/i18n/%1.json").arg(code));
      if (file.open(QIODevice::ReadOnly)) {
        loaded.insert(code, QJsonDocument::fromJson(file.readAll()).object());
      }
    }
    return loaded;
  }();
  return catalogs;
}

QString translateWorkspaceText(const QString &english)
{
  const QJsonValue translated = loadWorkspaceCatalogs().value(workspaceLanguage()).value(english);
  return translated.isString() ? translated.toString() : english;
}

} // namespace brimlock::gui
