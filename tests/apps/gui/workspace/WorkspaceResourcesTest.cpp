#include "gui/workspace/WorkspaceText.h"

#include "settings/Settings.h"
#include "support/TemporarySettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString readResource(const QString &path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return QString::fromUtf8(file.readAll());
}

// The built page is compiled into the GUI: the document with its policy and the web channel's
// script, every file it names, and the Inter font files.
TEST(WorkspaceResourcesTest, PageIsInTheResources)
{
  const QString html = readResource(QStringLiteral(":/workspace/index.html"));
  ASSERT_FALSE(html.isEmpty());
  EXPECT_TRUE(html.contains(QStringLiteral(
      "default-src 'none'; script-src 'self' qrc:; style-src 'self' 'unsafe-inline'; img-src 'self' "
      "data:; connect-src 'none'; font-src 'self'; object-src 'none'; base-uri 'none'")));
  EXPECT_TRUE(html.contains(QStringLiteral("<script src=\"qrc:///qtwebchannel/qwebchannel.js\">")));

  const QRegularExpression asset(QStringLiteral("\"\\./(assets/[^\"]+)\""));
  int named = 0;
  for (auto match = asset.globalMatch(html); match.hasNext(); ++named) {
    const QString file = match.next().captured(1);
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/workspace/") + file)) << file.toStdString();
  }
  EXPECT_EQ(named, 2); // the script and the style sheet

  const QStringList fonts =
      QDir(QStringLiteral(":/workspace/assets")).entryList({QStringLiteral("inter-*.woff2")});
  EXPECT_EQ(fonts.size(), 7);
}

class WorkspaceCatalogueTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_gui_workspace_tests");
  }
  void TearDown() override { m_settings.tearDown(); }

  TemporarySettings m_settings;
};

// The program reads the same catalogues as the page, one per Chinese script.
TEST_F(WorkspaceCatalogueTest, ProgramTranslatesThroughThePageCatalogues)
{
  for (const char *code : {"zh-CN", "zh-TW"}) {
    const QString text = readResource(QStringLiteral(":/i18n/%1.json").arg(QLatin1String(code)));
    const QJsonObject catalogue = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_GT(catalogue.size(), 500) << code;
  }
  Settings::setValue(Settings::Core::Language, QStringLiteral("zh_CN"));
  EXPECT_EQ(brimlock::gui::translateWorkspaceText(QStringLiteral("Unknown workspace action.")),
            QStringLiteral("未知的工作区操作。"));
  Settings::setValue(Settings::Core::Language, QStringLiteral("zh_TW"));
  EXPECT_EQ(brimlock::gui::translateWorkspaceText(QStringLiteral("Unknown workspace action.")),
            QStringLiteral("未知的工作區操作。"));
}

} // namespace
