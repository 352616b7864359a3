#include "gui/workspace/WorkspaceText.h"

#include "settings/Settings.h"
#include "support/TemporarySettings.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

class WorkspaceTextTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_settings.isValid());
    m_settings.setUp("tolvane_gui_workspace_tests");
  }
  void TearDown() override
  {
    QLocale::setDefault(QLocale::c());
    m_settings.tearDown();
  }

  TemporarySettings m_settings;
};

TEST_F(WorkspaceTextTest, LanguageFromTheSetting)
{
  struct Case
  {
    const char *setting;
    const char *language;
  };
  const Case cases[] = {
      {"zh_CN", "zh-CN"}, {"zh_TW", "zh-TW"},   {"zh-HK", "zh-TW"},
      {"zh_MO", "zh-TW"}, {"zh-Hant", "zh-TW"}, {"zh-Hans-TW", "zh-CN"},
      {"zh", "zh-CN"},    {"ZH_tw", "zh-TW"},   {"en_US", "en"},
      {"de", "en"},       {"hans", "zh-CN"},
  };
  for (const Case &c : cases) {
    Settings::setValue(Settings::Core::Language, QString::fromUtf8(c.setting));
    EXPECT_EQ(brimlock::gui::workspaceLanguage(), QString::fromUtf8(c.language)) << c.setting;
  }
}

TEST_F(WorkspaceTextTest, EnglishTextsStayAsTheyAre)
{
  Settings::setValue(Settings::Core::Language, QStringLiteral("en"));
  EXPECT_EQ(brimlock::gui::translateWorkspaceText(QStringLiteral("Add client")),
            QStringLiteral("Add client"));
  // A language without a catalogue in the program falls back to the English text too.
  Settings::setValue(Settings::Core::Language, QStringLiteral("zh_TW"));
  const QString text = QStringLiteral("no such sentence %1");
  EXPECT_EQ(brimlock::gui::translateWorkspaceText(text), text);
}

} // namespace
