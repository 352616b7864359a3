#include "gui/base/I18N.h"

#include "GuiTestSupport.h"
#include "settings/Settings.h"
#include "support/TemporarySettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Each test builds its catalogues in its own folders and a fresh translations object on them.
class I18NTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_gui_tests");
    ASSERT_TRUE(QDir().mkpath(appFolder()));
    ASSERT_TRUE(QDir().mkpath(qtFolder()));
  }
  void TearDown() override
  {
    I18N::resetForTesting({}, {});
    m_settings.tearDown();
  }

  QString appFolder() const { return m_settings.path("app"); }
  QString qtFolder() const { return m_settings.path("qt"); }

  // Compiles a catalogue for the language holding the translations (context, source, text).
  void makeCatalogue(const QString &path, const QString &language,
                     const std::vector<std::array<const char *, 3>> &messages)
  {
    QByteArray ts =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"" +
        language.toUtf8() + "\">\n";
    for (const auto &[context, source, text] : messages) {
      ts += QByteArray("<context><name>") + context + "</name><message><source>" + source +
            "</source><translation>" + text + "</translation></message></context>\n";
    }
    ts += "</TS>\n";
    const QString tsPath = path + ".ts";
    QFile file(tsPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ts);
    file.close();
    QProcess lrelease;
    lrelease.start(QStringLiteral(TOLVANE_LRELEASE_PATH), {"-silent", tsPath, "-qm", path});
    ASSERT_TRUE(lrelease.waitForFinished(60000));
    ASSERT_EQ(lrelease.exitCode(), 0) << lrelease.readAllStandardError().toStdString();
    QFile::remove(tsPath);
  }

  void makeCatalogues()
  {
    makeCatalogue(appFolder() + "/brimlock_de.qm", "de_DE",
                  {{"i18n", "LocalizedName", "Deutsch"}, {"test", "Hello", "Hallo"}});
    makeCatalogue(appFolder() + "/brimlock_pt_BR.qm", "pt_BR",
                  {{"i18n", "LocalizedName", "Português (Brasil)"}});
    makeCatalogue(appFolder() + "/brimlock_zh_TW.qm", "zh_TW", {{"i18n", "LocalizedName", "繁體中文"}});
    makeCatalogue(appFolder() + "/brimlock_fr.qm", "fr_FR", {{"test", "Hello", "Bonjour"}});
    makeCatalogue(qtFolder() + "/qt_de.qm", "de_DE", {{"QShortcut", "Close", "Schließen"}});
    makeCatalogue(qtFolder() + "/qt_zh_TW.qm", "zh_TW", {{"QShortcut", "Close", "關閉"}});
    I18N::resetForTesting({m_settings.path("missing"), appFolder()}, {qtFolder()});
  }

  TemporarySettings m_settings;
};

QString hello()
{
  return QCoreApplication::translate("test", "Hello");
}

QString close()
{
  return QCoreApplication::translate("QShortcut", "Close");
}

TEST_F(I18NTest, DetectionListsCodesNamesAndTheQtCatalogues)
{
  makeCatalogues();
  // The codes in order: de, en, fr, pt_BR, zh_TW; fr has no name of its own and reads as English.
  EXPECT_EQ(I18N::detectedLanguages(),
            (QStringList{"Deutsch", "English", "English", "Português (Brasil)", "繁體中文"}));
  EXPECT_EQ(I18N::toNativeName("pt_BR"), "Português (Brasil)");
  EXPECT_EQ(I18N::toNativeName("es"), "");
  EXPECT_EQ(I18N::nativeTo639Name("English"), "en");
  EXPECT_EQ(I18N::nativeTo639Name("繁體中文"), "zh_TW");
  EXPECT_EQ(I18N::nativeTo639Name("Klingon"), "");

  QSignalSpy languages(I18N::instance(), &I18N::languagesChanged);
  I18N::reDetectLanguages();
  EXPECT_EQ(languages.count(), 0) << "unchanged catalogues signal nothing";
  makeCatalogue(appFolder() + "/brimlock_es.qm", "es_ES", {{"i18n", "LocalizedName", "Español"}});
  I18N::reDetectLanguages();
  ASSERT_EQ(languages.count(), 1);
  EXPECT_EQ(languages.at(0).at(0).toStringList(), (QStringList{"de", "en", "es", "fr", "pt_BR", "zh_TW"}));
}

TEST_F(I18NTest, LanguageSwitchRoundTrip)
{
  makeCatalogues();
  I18N::setLanguage("en");
  QSignalSpy changed(I18N::instance(), &I18N::languageChanged);

  I18N::setLanguage("de");
  EXPECT_EQ(I18N::currentLanguage(), "de");
  EXPECT_EQ(hello(), "Hallo");
  EXPECT_EQ(close(), "Schließen");
  EXPECT_EQ(Settings::value(Settings::Core::Language).toString(), "de");

  I18N::setLanguage("zh_TW");
  EXPECT_EQ(hello(), "Hello") << "the German catalogue was removed";
  EXPECT_EQ(close(), "關閉");

  // English has no catalogue here, yet switching back to it works.
  I18N::setLanguage("en");
  EXPECT_EQ(I18N::currentLanguage(), "en");
  EXPECT_EQ(hello(), "Hello");
  EXPECT_EQ(close(), "Close");
  EXPECT_EQ(Settings::value(Settings::Core::Language).toString(), "en");

  ASSERT_EQ(changed.count(), 3);
  EXPECT_EQ(changed.at(0).at(0).toString(), "de");
  EXPECT_EQ(changed.at(1).at(0).toString(), "zh_TW");
  EXPECT_EQ(changed.at(2).at(0).toString(), "en");

  // An undetected code changes nothing; the current one only stores the choice.
  I18N::setLanguage("xx");
  I18N::setLanguage("en");
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(Settings::value(Settings::Core::Language).toString(), "en");
}

TEST_F(I18NTest, AStoredLanguageIsInstalledAtStart)
{
  makeCatalogues();
  Settings::setValue(Settings::Core::Language, "de");
  EXPECT_EQ(I18N::currentLanguage(), "de");
  EXPECT_EQ(hello(), "Hallo");

  // A stored code without a catalogue is kept as the current language, with nothing installed.
  I18N::resetForTesting({appFolder()}, {qtFolder()});
  Settings::setValue(Settings::Core::Language, "es");
  EXPECT_EQ(I18N::currentLanguage(), "es");
  EXPECT_EQ(hello(), "Hello");
}

TEST_F(I18NTest, WithoutCataloguesTheProgramRunsInEnglishAndScansNoOtherFolder)
{
  // A catalogue in the working folder is not a translations folder.
  makeCatalogue(m_settings.path("brimlock_fr.qm"), "fr_FR", {{"test", "Hello", "Bonjour"}});
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(m_settings.path(QString())));
  I18N::resetForTesting({m_settings.path("missing")}, {m_settings.path("missing")});
  EXPECT_EQ(I18N::currentLanguage(), "en");
  EXPECT_EQ(I18N::detectedLanguages(), QStringList{"English"});
  I18N::setLanguage("fr");
  EXPECT_EQ(hello(), "Hello");
  I18N::setLanguage("en");
  EXPECT_EQ(Settings::value(Settings::Core::Language).toString(), "en");
  QDir::setCurrent(previous);
}

// The catalogues the build ships beside the program, with Qt's own from the system.
class ShippedCataloguesTest : public I18NTest
{
protected:
  static QStringList qtFolders() { return {QStringLiteral("/usr/share/qt6/translations")}; }

  // Every (context, source) that Qt's update tool finds to translate in the GUI's sources.
  QList<std::pair<QString, QString>> textsOfTheSources()
  {
    const QString ts = m_settings.path("found.ts");
    const QString root = QStringLiteral(TOLVANE_SOURCE_DIR);
    QProcess lupdate;
    lupdate.start(QStringLiteral(TOLVANE_LUPDATE_PATH),
                  {"-silent", "-I", root + "/src/apps", "-I", root + "/src/lib", "-recursive",
                   root + "/src/apps/gui", "-locations", "none", "-ts", ts});
    EXPECT_TRUE(lupdate.waitForFinished(120000));
    EXPECT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    QFile file(ts);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<std::pair<QString, QString>> texts;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) {
        continue;
      }
      if (xml.name() == QLatin1String("name")) {
        context = xml.readElementText();
      } else if (xml.name() == QLatin1String("source")) {
        texts.append({context, xml.readElementText()});
      }
    }
    return texts;
  }
};

TEST_F(ShippedCataloguesTest, EveryTextOfTheSourcesIsTranslatedInBothChineseCatalogues)
{
  const QList<std::pair<QString, QString>> texts = textsOfTheSources();
  ASSERT_GT(texts.size(), 100);
  for (const char *language : {"zh_CN", "zh_TW"}) {
    SCOPED_TRACE(language);
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral(TOLVANE_TRANSLATIONS_DIR "/brimlock_%1.qm").arg(language)));
    for (const auto &[context, source] : texts) {
      EXPECT_FALSE(catalogue.translate(context.toUtf8(), source.toUtf8(), nullptr, 2).isEmpty())
          << context.toStdString() << ": " << source.toStdString();
    }
  }
}

TEST_F(ShippedCataloguesTest, SimplifiedAndTraditionalTextsAreInstalledWithQtsOwn)
{
  I18N::resetForTesting({QStringLiteral(TOLVANE_TRANSLATIONS_DIR)}, qtFolders());
  EXPECT_EQ(I18N::toNativeName("zh_CN"), QStringLiteral("简体中文"));
  EXPECT_EQ(I18N::toNativeName("zh_TW"), QStringLiteral("繁體中文"));

  const struct
  {
    const char *language;
    const char *trustTitle;
    const char *status;
    const char *qtCancel;
  } cases[] = {
      {"zh_CN", "新客户端正在连接", "Tolvane 正在等待客户端", "取消"},
      {"zh_TW", "新客戶端正在連線", "Tolvane 正在等待客戶端", "取消"},
      {"en", "New client connecting", "Tolvane is waiting for clients", "Cancel"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    I18N::setLanguage(QString::fromLatin1(c.language));
    EXPECT_EQ(I18N::currentLanguage(), QString::fromLatin1(c.language));
    EXPECT_EQ(QCoreApplication::translate("FingerprintDialog", "New client connecting"),
              QString::fromUtf8(c.trustTitle));
    EXPECT_EQ(QCoreApplication::translate("StatusBar", "%1 is waiting for clients").arg("Tolvane"),
              QString::fromUtf8(c.status));
    // Qt's own dialog buttons follow from Qt's catalogue of the same language.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(c.qtCancel));
  }
}

} // namespace
