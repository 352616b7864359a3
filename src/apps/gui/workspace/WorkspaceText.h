#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace brimlock::gui {

// The language of the workspace page: "zh-CN", "zh-TW" or "en", from "core/language" or, when
// that is empty, the system locale. Worked out anew at every call.
QString workspaceLanguage();

// The page's message catalogues by language code (":/i18n/<code>.json"), loaded once per
// process; English has none.
const QMap<QString, QJsonObject> &loadWorkspaceCatalogs();

// The English sentence in the current workspace language, or the sentence itself. Texts with
// "%1" are looked up before the argument is filled in.
QString translateWorkspaceText(const QString &english);

} // namespace brimlock::gui
