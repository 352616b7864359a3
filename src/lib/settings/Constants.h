#pragma once

#include <QString>

// Names and web links shared by the GUI program and the core program.

// Settings folder, settings file, state file and portable marker names.
inline const QString kAppName = QStringLiteral("Tolvane");
// File names of the core log, the service log, the default server
// configuration file and the default certificate.
inline const QString kAppId = QStringLiteral("tolvane");

inline const QString kOrgDomain = QStringLiteral("tolvane.app");
inline const QString kUrlSourceQuery = QStringLiteral("source=gui");
inline const QString kUrlApp = QStringLiteral("https://%1").arg(kOrgDomain);
inline const QString kUrlHelp = QStringLiteral("%1/help?%2").arg(kUrlApp, kUrlSourceQuery);
inline const QString kUrlDownload = QStringLiteral("%1/download?%2").arg(kUrlApp, kUrlSourceQuery);
inline const QString kUrlWiki = QStringLiteral("%1/wiki?%2").arg(kUrlApp, kUrlSourceQuery);
inline const QString kUrlUpdateCheck = QStringLiteral("%1/api/version").arg(kUrlApp);
