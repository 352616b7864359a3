#include "core/AppUtilUnix.h"
#include "standin/SimulatedComputer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using brimlock::standin::SimulatedComputer;

struct KeyboardSource
{
  std::vector<std::string> languages;
  bool enabled = true;
};

// The simulated Mac with exactly these keyboard input sources, in this order, and the one at
// the index current (-1: none).
void setKeyboardSources(const std::vector<KeyboardSource> &sources, int current)
{
  SimulatedComputer &mac = SimulatedComputer::instance();
  mac.reset();
  for (const char *builtIn : {SimulatedComputer::kUS, SimulatedComputer::kFrench, SimulatedComputer::kGerman,
                              SimulatedComputer::kRussian}) {
    mac.setInputSourceEnabled(builtIn, false);
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    brimlock::standin::InputSourceDefinition definition;
    definition.id = "org.tolvane.test.source" + std::to_string(i);
    definition.languages = sources[i].languages;
    definition.enabled = sources[i].enabled;
    mac.addInputSource(definition);
  }
  if (current < 0) {
    mac.clearCurrentInputSource();
  } else {
    mac.selectInputSource("org.tolvane.test.source" + std::to_string(current));
  }
}

class AppUtilUnixTest : public ::testing::Test
{
protected:
  void SetUp() override { qunsetenv("XDG_SESSION_TYPE"); }
  void TearDown() override { SimulatedComputer::instance().reset(); }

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
