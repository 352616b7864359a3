#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// A small INI reader that shares no code with the settings store, so that
// tests check what really reached the disk. Keys are "group/key" (a key of
// section "General" has no group, "\" inside a key becomes "/", "%XX" escapes
// in names are decoded); values are the text exactly as written.
QMap<QString, QString> parseIni(const QByteArray &text);
QMap<QString, QString> readIniFile(const QString &path);
