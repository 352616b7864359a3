#include "core/AppUtilUnix.h"
#include "core/platform/standin/MacSystemStandin.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <string>
#include <vector>

using brimlock::core::standin::KeyboardSource;
using brimlock::core::standin::liveInputSourceReferences;
using brimlock::core::standin::setKeyboardSources;

namespace {

class AppUtilUnixTest : public ::testing::Test
{
protected:
  void SetUp() override { qunsetenv("XDG_SESSION_TYPE"); }
  void TearDown() override
  {
    EXPECT_EQ(liveInputSourceReferences(), 0);
    setKeyboardSources({{{"en"}, true}}, 0);
  }

  AppUtilUnix m_util{nullptr};
};

TEST_F(AppUtilUnixTest, LayoutListHoldsEachEnabledLanguageOnceInTheSystemsOrder)
{
  setKeyboardSources({{{"fr"}, true}, {{"en"}, true}, {{"de"}, false}, {{"en"}, true}, {{"ru", "en"}, true}},
                     0);
  EXPECT_EQ(m_util.getKeyboardLayoutList(), (std::vector<std::string>{"fr", "en", "ru"}));
}

TEST_F(AppUtilUnixTest, LayoutListCountsASourceByItsFirstLanguageThatConverts)
{
  const std::string tooLong(128, 'x');
  struct Case
  {
    const char *name;
    std::vector<std::string> languages;
    std::vector<std::string> expected;
  } cases[] = {
      {"regional variant gives its primary language", {"en-GB"}, {"en"}},
      {"script variant gives its primary language", {"zh-Hans"}, {"zh"}},
      {"three-letter language adds nothing", {"yue-Hant"}, {}},
      {"unconvertible first entry is skipped", {tooLong, "de"}, {"de"}},
      {"no languages adds nothing", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    setKeyboardSources({{c.languages, true}}, 0);
    EXPECT_EQ(m_util.getKeyboardLayoutList(), c.expected);
  }
}

TEST_F(AppUtilUnixTest, CurrentLanguageIsThePrimaryLanguageSoThatItMatchesTheLayoutList)
{
  setKeyboardSources({{{"en-GB"}, true}, {{"pt_BR"}, true}}, 0);
  EXPECT_EQ(m_util.getCurrentLanguageCode(), "en");
  const std::vector<std::string> list = m_util.getKeyboardLayoutList();
  EXPECT_NE(std::find(list.begin(), list.end(), m_util.getCurrentLanguageCode()), list.end());

  setKeyboardSources({{{"en-GB"}, true}, {{"pt_BR"}, true}}, 1);
  EXPECT_EQ(m_util.getCurrentLanguageCode(), "pt");
}

TEST_F(AppUtilUnixTest, CurrentLanguageIsEmptyWithoutASourceOrUnderWayland)
{
  setKeyboardSources({{{"de"}, true}}, -1);
  EXPECT_EQ(m_util.getCurrentLanguageCode(), "");

  setKeyboardSources({{{"de"}, true}}, 0);
  qputenv("XDG_SESSION_TYPE", QByteArrayLiteral("wayland"));
  EXPECT_EQ(m_util.getCurrentLanguageCode(), "");
  qputenv("XDG_SESSION_TYPE", QByteArrayLiteral("x11"));
  EXPECT_EQ(m_util.getCurrentLanguageCode(), "de");
}

} // namespace
