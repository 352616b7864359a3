#include "gui/base/I18N.h"

#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <utility>

namespace {

const QString kAppCatalogue = QStringLiteral("brimlock");
const QString kQtCatalogue = QStringLiteral("qt");
const QString kEnglish = QStringLiteral("en");
const char kNameContext[] = "i18n";
const char kNameSource[] = "LocalizedName";

struct SearchFolders
{
  bool set = false;
  QStringList app;
  QStringList qt;
};

SearchFolders &testFolders()
{
  static SearchFolders folders;
  return folders;
}

std::unique_ptr<I18N> &slot()
{
  static std::unique_ptr<I18N> object;
  return object;
}

} // namespace

I18N::I18N(const QStringList &appFolders, const QStringList &qtFolders)
{
  qRegisterMetaType<I18N *>("I18N*");
  m_appTranslationsDir = firstFolderWith(appFolders, QStringLiteral("%1*.qm").arg(kAppCatalogue));
  if (m_appTranslationsDir.isEmpty()) {
    qInfo("no app translations found");
  }
  m_qtTranslationsDir = firstFolderWith(qtFolders, QStringLiteral("qt_*.qm"));
  if (m_qtTranslationsDir.isEmpty()) {
    qInfo("no qt translations found");
  }
  detectLanguages();

  const QString stored = Settings::value(Settings::Core::Language).toString();
  if (stored.isEmpty()) {
    installSystemLanguage();
    return;
  }
  m_currentLanguage = stored;
  if (m_languageFiles.contains(stored)) {
    installCatalogues(m_languageFiles.value(stored));
  }
}

I18N *I18N::instance()
{
  auto &object = slot();
  if (!object) {
    const SearchFolders &folders = testFolders();
    object.reset(folders.set ? new I18N(folders.app, folders.qt)
                             : new I18N(appSearchFolders(), qtSearchFolders()));
  }
  return object.get();
}

void I18N::resetForTesting(const QStringList &appFolders, const QStringList &qtFolders)
{
  if (slot()) {
    slot()->removeTranslators();
  }
  slot().reset();
  testFolders() = {true, appFolders, qtFolders};
}

QStringList I18N::appSearchFolders()
{
  const QString program = QCoreApplication::applicationDirPath();
  const QString home = QDir::homePath();
  const QString name = QStringLiteral("tolvane");
  return {
      QStringLiteral("%1/%2").arg(program, QStringLiteral("translations")),
      QStringLiteral("%1/../translations").arg(program),
      QStringLiteral("%1/../Resources/translations").arg(program),
      QStringLiteral("%1/../share/%2/translations").arg(program, name),
      QStringLiteral("%1/.local/share/%2/translations").arg(home, name),
      QStringLiteral("/usr/local/share/%1/translations").arg(name),
      QStringLiteral("/usr/share/%1/translations").arg(name),
  };
}

QStringList I18N::qtSearchFolders()
{
  const QString program = QCoreApplication::applicationDirPath();
  const QString home = QDir::homePath();
  QStringList folders = {
      QStringLiteral("%1/%2").arg(program, QStringLiteral("translations")),
      QStringLiteral("%1/../Resources/translations").arg(program),
      QStringLiteral("%1/../qt-depends/translations").arg(program),
  };
  for (const QString &prefix : {program + QStringLiteral("/../share"), home + QStringLiteral("/.local/share"),
                                QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}) {
    for (const QString &qt : {QStringLiteral("qt6"), QStringLiteral("qt")}) {
      folders.append(QStringLiteral("%1/%2/translations").arg(prefix, qt));
    }
  }
  return folders;
}

QString I18N::firstFolderWith(const QStringList &folders, const QString &pattern)
{
  for (const QString &folder : folders) {
    const QDir dir(folder);
    if (dir.exists() && !dir.entryList({pattern}, QDir::Files).isEmpty()) {
      return dir.absolutePath();
    }
  }
  return {};
}

void I18N::installSystemLanguage()
{
  // Without a folder of the program's catalogues there is nothing to load: an empty folder
  // would mean the working folder.
  QString name;
  if (!m_appTranslationsDir.isEmpty()) {
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(), kAppCatalogue, QStringLiteral("_"), m_appTranslationsDir)) {
      m_translators.append(translator);
      QCoreApplication::installTranslator(translator);
      name = translator->translate(kNameContext, kNameSource);
    } else {
      delete translator;
    }
  }
  m_currentLanguage = kEnglish;
  for (auto it = m_languageNames.cbegin(); it != m_languageNames.cend(); ++it) {
    if (!name.isEmpty() && it.value() == name) {
      m_currentLanguage = it.key();
      break;
    }
  }
  if (!m_qtTranslationsDir.isEmpty()) {
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(), kQtCatalogue, QStringLiteral("_"), m_qtTranslationsDir)) {
      m_translators.append(translator);
      QCoreApplication::installTranslator(translator);
    } else {
      delete translator;
    }
  }
}

void I18N::installCatalogues(const QStringList &paths)
{
  for (const QString &path : paths) {
    if (path.isEmpty()) {
      continue;
    }
    auto *translator = new QTranslator(this);
    if (translator->load(path, QString(), QString(), QString())) {
      m_translators.append(translator);
      QCoreApplication::installTranslator(translator);
    } else {
      delete translator;
    }
  }
}

void I18N::removeTranslators()
{
  for (QTranslator *translator : std::as_const(m_translators)) {
    QCoreApplication::removeTranslator(translator);
  }
  qDeleteAll(m_translators);
  m_translators.clear();
}

void I18N::detectLanguages()
{
  const QMap<QString, QStringList> previous = m_languageFiles;
  m_languageFiles.clear();
  m_languageNames.clear();

  QMap<QString, QString> appFiles;
  QStringList qtNames;
  if (!m_appTranslationsDir.isEmpty()) {
    const QDir dir(m_appTranslationsDir);
    const QStringList files =
        dir.entryList({QStringLiteral("%1_*.qm").arg(kAppCatalogue)}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
      QTranslator translator;
      if (!translator.load(dir.absoluteFilePath(file))) {
        qWarning().noquote() << "translation catalogue cannot be read:" << dir.absoluteFilePath(file);
        continue;
      }
      const QString language = translator.language();
      QString name = translator.translate(kNameContext, kNameSource);
      if (name.isEmpty()) {
        name = QStringLiteral("English");
      }
      const bool keepsRegion =
          language.startsWith(QLatin1String("zh")) || language.startsWith(QLatin1String("pt"));
      const QString code = keepsRegion ? language : language.left(2);
      appFiles.insert(code, translator.filePath());
      m_languageNames.insert(code, name);
      qtNames.append(QStringLiteral("qt_%1.qm").arg(code));
    }
  }

  QMap<QString, QString> qtFiles;
  if (!m_qtTranslationsDir.isEmpty()) {
    for (const QString &file : QDir(m_qtTranslationsDir).entryList(qtNames, QDir::Files)) {
      const QString code = file.mid(3, file.lastIndexOf(QLatin1Char('.')) - 3);
      qtFiles.insert(code, QStringLiteral("%1/%2").arg(m_qtTranslationsDir, file));
    }
  }
  for (auto it = appFiles.cbegin(); it != appFiles.cend(); ++it) {
    m_languageFiles.insert(it.key(), {it.value(), qtFiles.value(it.key())});
  }
  // The sources are English: it needs no catalogue of its own.
  if (!m_languageFiles.contains(kEnglish)) {
    m_languageFiles.insert(kEnglish, {QString(), QString()});
    m_languageNames.insert(kEnglish, QStringLiteral("English"));
  }

  if (m_languageFiles != previous) {
    emit languagesChanged(m_languageFiles.keys());
  }
}

QString I18N::currentLanguage()
{
  return instance()->m_currentLanguage;
}

QStringList I18N::detectedLanguages()
{
  return instance()->m_languageNames.values();
}

QString I18N::toNativeName(const QString &code)
{
  return instance()->m_languageNames.value(code);
}

QString I18N::nativeTo639Name(const QString &name)
{
  const auto &names = instance()->m_languageNames;
  for (auto it = names.cbegin(); it != names.cend(); ++it) {
    if (it.value() == name) {
      return it.key();
    }
  }
  return {};
}

void I18N::reDetectLanguages()
{
  instance()->detectLanguages();
}

void I18N::setLanguage(const QString &language)
{
  I18N *self = instance();
  QString resolved = language;
  if (resolved.isEmpty()) {
    resolved = QLocale::system().name();
    if (!self->m_languageFiles.contains(resolved) && resolved.size() > 2) {
      resolved = resolved.left(2);
    }
    if (!self->m_languageFiles.contains(resolved)) {
      resolved = kEnglish;
    }
  }
  if (!self->m_languageFiles.contains(resolved)) {
    return;
  }
  Settings::setValue(Settings::Core::Language, language);
  if (resolved == self->m_currentLanguage) {
    return;
  }
  self->m_currentLanguage = resolved;
  self->removeTranslators();
  self->installCatalogues(self->m_languageFiles.value(resolved));
  emit self->languageChanged(resolved);
}
