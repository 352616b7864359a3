#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QTranslator;

// The GUI's widget translations: finds the folders of the program's catalogues
// ("brimlock_<language>.qm") and of Qt's ("qt_<language>.qm"), lists the languages the program
// has a catalogue for, installs the catalogues of the chosen language in the application and
// remembers the choice in "core/language". English, the language of the sources, is always
// available, with or without a catalogue of its own.
//
// The operations are static; the first call of any of them creates the one object, which lives
// until the process exits. GUI main thread only.
class I18N : public QObject
{
  Q_OBJECT

public:
  static I18N *instance();

  static QString currentLanguage();
  // The display names of the detected languages, in the order of their codes.
  static QStringList detectedLanguages();
  // The display name of a detected code; empty when the code is not detected.
  static QString toNativeName(const QString &code);
  // The first code, in code order, with that display name; empty when none.
  static QString nativeTo639Name(const QString &name);
  // Lists the program's catalogue folder again; the installed catalogues stay.
  static void reDetectLanguages();
  // Switches to a detected language (empty: the system's) and stores the argument; a code that
  // is not detected changes nothing.
  static void setLanguage(const QString &language);

  // For tests: discards the object; the next call creates one that looks for the catalogues in
  // the given folders, in order, in place of the usual ones.
  static void resetForTesting(const QStringList &appFolders, const QStringList &qtFolders);

  void detectLanguages();

signals:
  void languageChanged(const QString &language);
  void languagesChanged(const QStringList &languages);

private:
  I18N(const QStringList &appFolders, const QStringList &qtFolders);

  static QStringList appSearchFolders();
  static QStringList qtSearchFolders();
  // The absolute path of the first folder with a file matching the pattern; empty when none.
  static QString firstFolderWith(const QStringList &folders, const QString &pattern);
  void installSystemLanguage();
  void installCatalogues(const QStringList &paths);
  void removeTranslators();

  QMap<QString, QStringList> m_languageFiles;
  QMap<QString, QString> m_languageNames;
  QList<QTranslator *> m_translators;
  QString m_currentLanguage = QStringLiteral("en");
  QString m_appTranslationsDir;
  QString m_qtTranslationsDir;
};
